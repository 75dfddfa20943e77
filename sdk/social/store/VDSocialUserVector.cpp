/*
 * Answers reads from a map in memory and mirrors updates and clears to the user defaults, which
 * are read only while the store is built. The lock guards the making and dropping of the shared
 * instance, not the map.
 */
#include "sdk/social/store/VDSocialUserVector.h"

#include "platform/foundation/MutableDictionary.h"
#include "platform/foundation/UserDefaults.h"
#include "sdk/social/config/VDSocialConfig.h"

#include <mutex>

namespace {
std::mutex gMutex;
std::shared_ptr<VDSocialUserVector> gVector;
} // namespace

std::shared_ptr<VDSocialUserVector> VDSocialUserVector::defaultUserVector() {
    std::lock_guard lock(gMutex);
    if (!gVector) {
        gVector = std::make_shared<VDSocialUserVector>();
    }
    return gVector;
}

void VDSocialUserVector::destroyUserVector() {
    std::lock_guard lock(gMutex);
    // Callers that hold the old store keep it; the next request builds a new one from the
    // defaults.
    gVector.reset();
}

VDSocialUserVector::VDSocialUserVector() {
    auto defaults = pf::UserDefaults::standard();
    for (const auto& platform : VDSocialConfig::currentConfig()->platformList(kVDSAuthPlatform)) {
        // A platform without a stored entry still gets an empty session, so a lookup for it is not
        // nullptr.
        auto userInfo = VDSocialUserInfo::create();
        if (auto stored = defaults->dictionaryForKey(kDefaultsKeyPrefix + platform)) {
            userInfo->replyUserInfo(*stored);
        }
        mUserList[platform] = userInfo;
    }
}

std::shared_ptr<VDSocialUserInfo> VDSocialUserVector::getUserInfoWithPlatformType(const std::string& platform) const {
    auto found = mUserList.find(platform);
    return found == mUserList.end() ? nullptr : found->second;
}

void VDSocialUserVector::updateUserInfo(const std::shared_ptr<VDSocialUserInfo>& userInfo,
                                        const std::string& platform) {
    if (!userInfo) {
        return;
    }
    auto defaults = pf::UserDefaults::standard();
    defaults->setObject(userInfo->prepareDictionaryParams(), kDefaultsKeyPrefix + platform);
    defaults->synchronize();
    mUserList[platform] = userInfo;
}

void VDSocialUserVector::clearUserInfoWithPlatformType(const std::string& platform) {
    if (auto kept = getUserInfoWithPlatformType(platform)) {
        // Emptied in place, so holders of this pointer see the logout too.
        kept->clearUserInfo();
    }
    auto defaults = pf::UserDefaults::standard();
    // Runs even when no session is kept under this platform.
    defaults->removeObjectForKey(kDefaultsKeyPrefix + platform);
    defaults->synchronize();
}
