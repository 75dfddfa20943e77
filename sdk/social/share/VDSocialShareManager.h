#pragma once

#include <memory>
#include <optional>
#include <string>

class VDSocialShareComponent;

// Finds the share component that serves a platform key: the kind of the key names the component class
// ("VDSocialShareComponent_" + kind), and every call makes a fresh instance that nothing in the kit keeps.
class VDSocialShareManager {
public:
    // "thirdplatform" for the login platforms of the moment other than "qqdenglu"; "qq" for "qqdenglu" and
    // "qqfriend"; "weixin" for keys beginning "weixin"; "localmedia" for "email" and "sms"; "multi"; "copy";
    // nothing otherwise.
    static std::optional<std::string> componentKindOfPlatformType(const std::string& platform);
    // nullptr when the key has no kind or no class of that name exists.
    static std::shared_ptr<VDSocialShareComponent> getShareInstanceWithPlatformType(const std::string& platform);
};
