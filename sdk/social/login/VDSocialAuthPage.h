#pragma once

#include "platform/foundation/ClassRegistry.h"
#include "sdk/social/core/VDSocialResult.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The web login page as the login facade shows it: the phone form registered under "VDSocialAuthViewController",
// the pad form under "VDSocialAuthViewController_iPad". The screen layer registers them; the page's logic is
// VDSocialAuthPageLogic.
class VDSocialAuthPage {
public:
    virtual ~VDSocialAuthPage() = default;
    // show:completion: in the kit's private window.
    virtual void show(bool animated, std::function<void()> completion) = 0;
};

class VDSocialAuthPageClass : public pf::ClassObject {
public:
    static constexpr const char* kPhoneClassName = "VDSocialAuthViewController";
    static constexpr const char* kPadClassName = "VDSocialAuthViewController_iPad";
    // initWithPlatformType:scope:result:
    virtual std::shared_ptr<VDSocialAuthPage> initWithPlatformType(const std::string& platform,
                                                                   const std::optional<std::vector<std::string>>& scope,
                                                                   VDSocialResult result) = 0;

    // Shows the registered page of the device's idiom for the platform. Without one there is no way left to log
    // in: the result (or the alert) hears error 1 instead of the caller waiting for ever.
    static void showLoginPage(const std::string& platform, VDSocialResult result);
};
