/*
 * Maps a platform key to a component kind, then looks up the class registered under the prefix
 * plus that kind and creates an instance.
 */
#include "sdk/social/share/VDSocialShareManager.h"

#include "sdk/social/config/VDSocialConfig.h"
#include "sdk/social/share/VDSocialShareComponent.h"

// The order of tests matters: the two QQ keys give "qq" even if listed for login, while a listed
// key beginning "weixin" gives "thirdplatform". Listing is read from the current configuration, so
// answers can change with it.
std::optional<std::string> VDSocialShareManager::componentKindOfPlatformType(const std::string& platform) {
    if (platform == kVDSPlatformQQDenglu || platform == kVDSPlatformQQFriend) {
        return "qq";
    }
    if (VDSocialConfig::currentConfig()->isPlatformListed(kVDSAuthPlatform, platform)) {
        return "thirdplatform";
    }
    // rfind with position 0 can match only at the start, making this a prefix test.
    if (platform.rfind("weixin", 0) == 0) {
        return "weixin";
    }
    if (platform == kVDSPlatformEmail || platform == kVDSPlatformSms) {
        return "localmedia";
    }
    if (platform == kVDSPlatformMulti) {
        return "multi";
    }
    if (platform == kVDSPlatformCopy) {
        return "copy";
    }
    return std::nullopt;
}

std::shared_ptr<VDSocialShareComponent>
VDSocialShareManager::getShareInstanceWithPlatformType(const std::string& platform) {
    auto kind = componentKindOfPlatformType(platform);
    if (!kind) {
        return nullptr;
    }
    auto componentClass = pf::ClassRegistry::classNamedAs<VDSocialShareComponentClass>(
        std::string(VDSocialShareComponentClass::kClassNamePrefix) + *kind);
    return componentClass ? componentClass->newComponent() : nullptr;
}
