#pragma once

#include "platform/foundation/Object.h"

#include <optional>
#include <string>

// A login's result as the login adapter hands it to the module.
class NimbraAuthorizeResponse {
public:
    // Token non-empty, expiry set and platform non-empty.
    bool isValid() const;

    std::optional<std::string> accessToken;
    // The reply's "expires_in" as it came: a date when a stored session answered, a number of seconds otherwise.
    pf::Id expiresDate;
    std::optional<std::string> platform;
    std::optional<std::string> mediaUid;
    std::optional<std::string> socialUid;
    std::optional<std::string> userName;
};

// A profile as the login adapter hands it to the module.
class NimbraAuthorizeUserInfoResponse {
public:
    std::optional<std::string> social_uid;
    std::optional<std::string> userName;
    std::optional<std::string> birthday;
    std::optional<std::string> city;
    std::optional<std::string> province;
    std::optional<std::string> sex;
    std::optional<std::string> headUrl;
    std::optional<std::string> media_uid;
};

// Receives login results.
class NimbraAuthorizationDelegate {
public:
    virtual ~NimbraAuthorizationDelegate() = default;
    virtual void onCompleteWithResponse(const std::shared_ptr<NimbraAuthorizeResponse>& response) = 0;
    virtual void onCancel() = 0;
    virtual void onErrorCode(int code, const std::string& errorMessage) = 0;
};

// Receives profile results.
class NimbraAuthorizeUserInfoDelegate {
public:
    virtual ~NimbraAuthorizeUserInfoDelegate() = default;
    virtual void onGetUserInfoSuccessWithResponse(const std::shared_ptr<NimbraAuthorizeUserInfoResponse>& response) = 0;
    virtual void onGetUserInfoFailWithErrorCode(int code, const std::string& errorMessage) = 0;
};
