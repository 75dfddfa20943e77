#pragma once

#include "platform/foundation/ClassRegistry.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

// The client libraries single sign-on drives. They lie outside the kit: each is looked up by its class name in the
// class registry, and what the kit calls of it is declared here. An absent class means the library is not part of
// the application.

// --- The QQ login session ("ZozirovOAuth").

// What the QQ login session tells the kit.
class VDSocialZozirovSessionDelegate {
public:
    virtual ~VDSocialZozirovSessionDelegate() = default;
    virtual void zozirovDidLogin() = 0;
    virtual void zozirovDidNotLogin(bool cancelled) = 0;
    virtual void zozirovDidNotNetWork() = 0;
};

// One QQ login session.
class VDSocialZozirovSession {
public:
    virtual ~VDSocialZozirovSession() = default;
    // logout: with no delegate.
    virtual void logout() = 0;
    // authorize:inSafari:
    virtual void authorize(const std::vector<std::string>& permissions, bool inSafari) = 0;
    virtual std::optional<std::string> accessToken() const = 0;
    virtual std::optional<std::string> openId() const = 0;
};

// The session class as registered under "ZozirovOAuth".
class VDSocialZozirovOAuthClass : public pf::ClassObject {
public:
    static constexpr const char* kClassName = "ZozirovOAuth";
    // initWithAppId:andDelegate: (the delegate is not retained); nullptr when no session can be made.
    virtual std::shared_ptr<VDSocialZozirovSession>
    initWithAppId(const std::string& appId, std::weak_ptr<VDSocialZozirovSessionDelegate> delegate) = 0;
    // +HandleOpenURL:
    virtual bool HandleOpenURL(const std::string& url) = 0;
};

// --- The Sina Weibo client library ("WeiboSDK", "WBAuthorizeRequest", "WBAuthorizeResponse").

class VDSocialWeiboRequest {
public:
    virtual ~VDSocialWeiboRequest() = default;
};

class VDSocialWeiboAuthorizeRequest : public VDSocialWeiboRequest {
public:
    virtual void setRedirectURI(const std::string& redirectURI) = 0;
    virtual void setScope(const std::string& scope) = 0;
};

class VDSocialWeiboResponse {
public:
    virtual ~VDSocialWeiboResponse() = default;
    // 0 success, -1 cancelled by the user.
    virtual int statusCode() const = 0;
};

class VDSocialWeiboAuthorizeResponse : public VDSocialWeiboResponse {
public:
    virtual std::optional<std::string> accessToken() const = 0;
    virtual std::optional<std::string> userID() const = 0;
};

class VDSocialWeiboSDKDelegate {
public:
    virtual ~VDSocialWeiboSDKDelegate() = default;
    virtual void didReceiveWeiboRequest(const std::shared_ptr<VDSocialWeiboRequest>& request) = 0;
    virtual void didReceiveWeiboResponse(const std::shared_ptr<VDSocialWeiboResponse>& response) = 0;
};

// The library's entry class, registered under "WeiboSDK".
class VDSocialWeiboSDKClass : public pf::ClassObject {
public:
    static constexpr const char* kClassName = "WeiboSDK";
    virtual bool registerApp(const std::string& appId) = 0;
    virtual bool isWeiboAppInstalled() = 0;
    virtual std::string getWeiboAppSupportMaxSDKVersion() = 0;
    virtual bool sendRequest(const std::shared_ptr<VDSocialWeiboRequest>& request) = 0;
    // handleOpenURL:delegate: (the delegate is not retained).
    virtual bool handleOpenURL(const std::string& url, std::weak_ptr<VDSocialWeiboSDKDelegate> delegate) = 0;
};

// Registered under "WBAuthorizeRequest".
class VDSocialWBAuthorizeRequestClass : public pf::ClassObject {
public:
    static constexpr const char* kClassName = "WBAuthorizeRequest";
    virtual std::shared_ptr<VDSocialWeiboAuthorizeRequest> request() = 0;
};

// Registered under "WBAuthorizeResponse": tells its own responses.
class VDSocialWBAuthorizeResponseClass : public pf::ClassObject {
public:
    static constexpr const char* kClassName = "WBAuthorizeResponse";
    virtual bool isKindOfClass(const VDSocialWeiboResponse& response) = 0;
};
