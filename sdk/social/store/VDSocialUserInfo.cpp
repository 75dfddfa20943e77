/*
 * Moves one platform session between a login reply, the fields in memory and the dictionary kept
 * in the user defaults. The lifetime in a reply becomes an absolute date on the way in, and that
 * date is what the stored form carries. Unset fields stay out of the stored form, and the key and
 * secret held here also sign request parameters.
 */
#include "sdk/social/store/VDSocialUserInfo.h"

#include "platform/foundation/Date.h"
#include "platform/foundation/Literals.h"
#include "sdk/social/core/VDSocialUtility.h"

namespace {
// The text of a string or a number; nothing for anything else.
std::optional<std::string> text(const pf::Dictionary& dictionary, const char* key) {
    auto value = dictionary.objectForKey(key);
    if (pf::is<pf::String>(value) || pf::is<pf::Number>(value)) {
        return pf::stringValue(value);
    }
    return std::nullopt;
}

void put(pf::MutableDictionary& dictionary, const char* key, const std::optional<std::string>& value) {
    if (value) {
        dictionary.setObject(pf::str(*value), key);
    }
}
} // namespace

void VDSocialUserInfo::storeTokenInfo(const pf::Dictionary& info) {
    access_token = text(info, "access_token");
    session_key = text(info, "session_key");
    session_secret = text(info, "session_secret");
    userId = text(info, "social_uid");
    userName = text(info, "name");
    mediaId = text(info, "media_uid");
    // 3600 becomes the date one hour from this call, so a reply has to be taken over when it
    // arrives. A missing or null value leaves the earlier date.
    auto expires = info.objectForKey("expires_in");
    if (expires && !pf::is<pf::Null>(expires)) {
        expires_in = pf::Date::date()->dateByAddingTimeInterval(static_cast<double>(pf::integerValue(expires)));
    }
}

void VDSocialUserInfo::replyUserInfo(const pf::Dictionary& stored) {
    access_token = text(stored, "access_token");
    // Already a date, so a session read back keeps its first end instead of gaining a new
    // lifetime.
    expires_in = pf::as<pf::Date>(stored.objectForKey("expires_in"));
    session_key = text(stored, "session_key");
    session_secret = text(stored, "session_secret");
    userName = text(stored, "name");
    userId = text(stored, "social_uid");
    mediaId = text(stored, "media_uid");
}

std::shared_ptr<pf::MutableDictionary> VDSocialUserInfo::prepareDictionaryParams() const {
    auto stored = pf::mutableDict();
    put(*stored, "access_token", access_token);
    if (expires_in) {
        stored->setObject(expires_in, "expires_in");
    }
    put(*stored, "session_key", session_key);
    put(*stored, "session_secret", session_secret);
    put(*stored, "name", userName);
    put(*stored, "social_uid", userId);
    put(*stored, "media_uid", mediaId);
    return stored;
}

bool VDSocialUserInfo::isTokenInfoValid() const {
    // An expiry of exactly now is already invalid, and the pointer is tested before it is used.
    return access_token && expires_in && session_key && session_secret && expires_in->timeIntervalSinceNow() > 0;
}

void VDSocialUserInfo::clearUserInfo() {
    access_token.reset();
    expires_in.reset();
    session_key.reset();
    session_secret.reset();
    userName.reset();
    userId.reset();
    mediaId.reset();
}

std::shared_ptr<pf::MutableDictionary> VDSocialUserInfo::addAuthorizeApiParam(const pf::Dictionary& params) const {
    auto copy = pf::as<pf::MutableDictionary>(params.mutableCopy());
    if (session_key && session_secret) {
        // The key goes in before signing, so the signature covers it; the secret itself is not
        // added.
        copy->setObject(pf::str(*session_key), "session_key");
        copy->setObject(pf::str(VDSocialUtility::generateSig(*copy, *session_secret)), "sig");
    }
    return copy;
}
