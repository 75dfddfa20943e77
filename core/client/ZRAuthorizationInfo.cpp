/*
 * Decides whether a sign-in dictionary can be used and cuts one down to the keys that sign the
 * user in. Both functions look for account and password first and fall back to the other-platform
 * keys, so a dictionary holding both kinds counts as an account sign-in.
 */
#include "core/client/ZRAuthorizationInfo.h"

#include "core/client/ZRCloudSDKInterface.h"
#include "core/client/ZRSocialAuthorizationInterface.h"
#include "core/services/ZRCoreServices.h"
#include "platform/foundation/MutableDictionary.h"
#include "platform/foundation/String.h"

namespace {

bool hasText(const std::shared_ptr<pf::String>& text) {
    return text && !text->utf8().empty();
}

} // namespace

bool isValidAuthorizationInfo(const pf::Id& value) {
    auto info = pf::as<pf::Dictionary>(value);
    if (!info) return false;
    if (hasText(info->stringForKey(ZRAuthorizationKeys::kAccount)) &&
        hasText(info->stringForKey(ZRAuthorizationKeys::kPassword)))
        return true;
    auto userType = info->stringForKey(ZRAuthorizationKeys::kUserType);
    if (!hasText(userType)) return false;
    auto sdk = ZRCoreServices::cloudSDK();
    auto authorization = sdk ? sdk->getAuthorization() : nullptr;
    // The answer depends on the social module's present state: the same dictionary can pass now
    // and fail once that platform's login is gone.
    if (!authorization || !authorization->isAuthorizationInfoValidWithPlatform(userType->utf8())) return false;
    return hasText(info->stringForKey(ZRAuthorizationKeys::kMediaUid));
}

std::shared_ptr<pf::Dictionary> signInKeysOfAuthorizationInfo(const std::shared_ptr<pf::Dictionary>& info) {
    if (!info) return nullptr;
    using namespace ZRAuthorizationKeys;
    auto keys = pf::MutableDictionary::create();
    auto take = [&](const char* key) {
        // Absent keys are skipped and validity is not checked, so the result can be empty, though
        // not null.
        if (auto value = info->objectForKey(key)) keys->setObject(value, key);
    };
    if (hasText(info->stringForKey(kAccount)) && hasText(info->stringForKey(kPassword))) {
        take(kAccount);
        take(kPassword);
    } else {
        for (const char* key : {kUserType, kMediaUid, kSex, kUserName, kHeadURL, kBirthday})
            take(key);
    }
    return keys;
}
