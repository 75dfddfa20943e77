#pragma once

#include "sdk/social/store/VDSocialUserInfo.h"

#include <map>
#include <memory>
#include <string>

// The stored sessions by platform key, in memory and in the user defaults ("share_sdk_" + platform key), so that a
// login survives the end of the process. Main thread, except the shared instance's creation.
class VDSocialUserVector {
public:
    static constexpr const char* kDefaultsKeyPrefix = "share_sdk_";

    static std::shared_ptr<VDSocialUserVector> defaultUserVector();
    static void destroyUserVector();

    // Loads the sessions of the configuration's login platforms of this moment.
    VDSocialUserVector();

    // The kept session; nullptr for a platform the store never held.
    std::shared_ptr<VDSocialUserInfo> getUserInfoWithPlatformType(const std::string& platform) const;
    // Writes the session's stored form, synchronizes and keeps it; nullptr does nothing.
    void updateUserInfo(const std::shared_ptr<VDSocialUserInfo>& userInfo, const std::string& platform);
    // Empties the kept session, removes its defaults entry and synchronizes.
    void clearUserInfoWithPlatformType(const std::string& platform);

    const std::map<std::string, std::shared_ptr<VDSocialUserInfo>>& userList() const { return mUserList; }

private:
    std::map<std::string, std::shared_ptr<VDSocialUserInfo>> mUserList;
};
