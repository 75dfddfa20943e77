#pragma once

#include <memory>
#include <optional>
#include <string>

namespace pf {
class Date;
class Dictionary;
class MutableDictionary;
} // namespace pf

// One stored session of a platform: the access token, its expiry, the session key and secret that sign open-API
// calls, and who the user is. Stored in the user defaults under the keys of the fields' comments.
class VDSocialUserInfo {
public:
    static std::shared_ptr<VDSocialUserInfo> create() { return std::make_shared<VDSocialUserInfo>(); }

    // From a login reply: the texts as they are; "expires_in", when present, is a number of seconds from now.
    void storeTokenInfo(const pf::Dictionary& info);
    // From the stored form ("expires_in" is a date there).
    void replyUserInfo(const pf::Dictionary& stored);
    // The stored form: only the fields that are set.
    std::shared_ptr<pf::MutableDictionary> prepareDictionaryParams() const;
    // Token, expiry, session key and secret all set, and the expiry later than now.
    bool isTokenInfoValid() const;
    void clearUserInfo();
    // A copy of the parameters with "session_key" and "sig" when both the key and the secret are set.
    std::shared_ptr<pf::MutableDictionary> addAuthorizeApiParam(const pf::Dictionary& params) const;

    std::optional<std::string> access_token;   // "access_token"
    std::shared_ptr<pf::Date> expires_in;      // "expires_in"
    std::optional<std::string> session_key;    // "session_key"
    std::optional<std::string> session_secret; // "session_secret"
    std::optional<std::string> userName;       // "name"
    std::optional<std::string> userId;         // "social_uid"
    std::optional<std::string> mediaId;        // "media_uid"
};
