#pragma once

#include <gtest/gtest.h>

#include "platform/device/DeviceProfile.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/Literals.h"
#include "platform/foundation/PropertyList.h"
#include "platform/net/ReachabilitySource.h"
#include "platform/testing/RunLoopDriver.h"
#include "platform/testing/TempHome.h"
#include "platform/ui/graphics/CGImage.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/Renderer.h"
#include "platform/ui/kit/UIAlertView.h"
#include "platform/ui/kit/UIApplication.h"
#include "platform/ui/kit/UIScreen.h"
#include "platform/ui/kit/UIViewAnimation.h"
#include "platform/ui/kit/UIWindow.h"
#include "platform/ui/testing/Golden.h"
#include "platform/ui/testing/UIDriver.h"
#include "sdk/social/config/VDSocialConfig.h"
#include "sdk/social/core/VDSocialScreens.h"
#include "sdk/social/core/VDSocialUtility.h"
#include "sdk/social/core/VDSocialWindow.h"
#include "sdk/social/login/VDSocialAuthPage.h"
#include "sdk/social/share/VDSocialShareScreens.h"
#include "sdk/social/share/VDSocialShareTheme.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace socialtest {

inline const std::string kScreenGoldens = std::string(KM_SOURCE_DIR) + "/sdk/social/tests/goldens";

// The device a screen test runs on: a phone (320 x 568) or a pad (768 x 1024), system 7.0 unless told otherwise.
inline pf::DeviceProfile deviceProfile(bool pad, const std::string& systemVersion = "7.0") {
    pf::DeviceProfile profile = pf::DeviceProfile::fromInfo();
    profile.systemVersion = systemVersion;
    if (pad) {
        profile.idiom = pf::UserInterfaceIdiom::Pad;
        profile.model = "iPad";
        profile.screenWidth = 768;
        profile.screenHeight = 1024;
    } else {
        profile.idiom = pf::UserInterfaceIdiom::Phone;
        profile.model = "iPhone";
        profile.screenWidth = 320;
        profile.screenHeight = 568;
    }
    return profile;
}

// Sets the device before anything else of a fixture is made.
struct DeviceSetting {
    DeviceSetting(bool pad, const std::string& systemVersion) {
        pf::DeviceProfile::setCurrent(deviceProfile(pad, systemVersion));
    }
};

// A screen test of the social kit: a device, its own home, the UI driver in virtual time, a main bundle holding the
// kit's artwork (the repository's RevidirAverod.bundle), a network that is up, the kit's screens registered, a
// configuration with every platform, its display names, the image bundle and the share theme, and the app's own
// window (light grey, key) beneath the kit's private window.
class ScreenFixture {
public:
    explicit ScreenFixture(bool pad = false, const std::string& systemVersion = "7.0")
        : device(pad, systemVersion), bundleDir(home.file("bundle")) {
        std::filesystem::create_directories(bundleDir);
        EXPECT_TRUE(pf::PropertyList::writeToFile(pf::dict({{"CFBundleIdentifier", pf::str("com.example.kemmo")}}),
                                                  bundleDir + "/Info.plist"));
        std::filesystem::copy(std::string(KM_SOURCE_DIR) + "/resources/RevidirAverod.bundle",
                              bundleDir + "/RevidirAverod.bundle", std::filesystem::copy_options::recursive);
        setenv("KM_RESOURCES_DIR", bundleDir.c_str(), 1);
        pf::Bundle::resetMain();
        pf::ReachabilitySource::setShared(reachability);
        VDSocialConfig::destroyConfig();
        VDSocialScreens::registerClasses();
        configure();
        appWindow = pf::UIView::create<pf::UIWindow>(pf::UIScreen::mainScreen().bounds());
        appWindow->setBackgroundColor(pf::UIColor::colorWithWhite(0.9f, 1));
        appWindow->makeKeyAndVisible();
        driver.drain();
    }
    ~ScreenFixture() {
        driver.settle(5);
        pf::UIAlertView::reset();
        for (const char* name :
             {VDSocialAuthPageClass::kPhoneClassName, VDSocialAuthPageClass::kPadClassName,
              VDSocialShareMenuClass::kListClassName, VDSocialShareMenuClass::kMatrixClassName,
              VDSocialShareMenuClass::kPadDirectClassName, VDSocialShareMenuClass::kPadLayerClassName,
              VDSocialProgressHUDClass::kClassName, VDSocialBaseViewControllerClass::kClassName}) {
            pf::ClassRegistry::removeClass(name);
        }
        VDSocialUtility::setAlertPresenter(nullptr);
        VDSocialConfig::destroyConfig();
        pf::ReachabilitySource::setShared(nullptr);
        unsetenv("KM_RESOURCES_DIR");
        pf::Bundle::resetMain();
    }

    // A registered kit: the key, both full lists, the display names, the image bundle and the share theme.
    static void configure() {
        auto config = VDSocialConfig::currentConfig();
        config->apiKey = "screen-key";
        config->supportPlatforms[kVDSAuthPlatform] = VDSocialConfig::fullAuthPlatforms();
        config->supportPlatforms[kVDSSharePlatform] = VDSocialConfig::fullSharePlatforms();
        config->supportPlatformNames = VDSocialConfig::platformDisplayNames();
        config->imageBundleName = "RevidirAverod.bundle";
        VDSocialShareTheme::buildDefaultTheme();
    }
    static std::shared_ptr<VDSocialConfig> config() { return VDSocialConfig::currentConfig(); }
    pf::RunLoopDriver& loop() { return driver.loop(); }
    static std::shared_ptr<VDSocialWindow> privateWindow() { return VDSocialConfig::currentConfig()->window; }

    // The picture of the windows at scale 2, checked against its golden, its describe() text checked too, and
    // the screenshot written for people to look at.
    void expectGoldens(const std::string& name) {
        KM_EXPECT_TEXT_GOLDEN(kScreenGoldens, name, driver.describe());
        KM_EXPECT_GOLDEN(kScreenGoldens, name + "@2", pf::Renderer::render(2));
        driver.screenshot(name, 2);
    }
    // The pixel of the windows' picture at scale 1 (0xAARRGGBB).
    uint32_t pixel(int x, int y) { return pf::Renderer::render(1)->CGImage()->pixel(x, y); }

    DeviceSetting device;
    pf::TempHome home;
    pf::UIDriver driver;
    std::string bundleDir;
    std::shared_ptr<pf::InjectedReachabilitySource> reachability = std::make_shared<pf::InjectedReachabilitySource>(
        pf::kReachabilityFlagsReachable | pf::kReachabilityFlagsIsDirect);
    std::shared_ptr<pf::UIWindow> appWindow;
};

// Channel values of a pixel.
inline int red(uint32_t p) {
    return int(p >> 16 & 0xFF);
}
inline int green(uint32_t p) {
    return int(p >> 8 & 0xFF);
}
inline int blue(uint32_t p) {
    return int(p & 0xFF);
}
inline int alpha(uint32_t p) {
    return int(p >> 24 & 0xFF);
}

} // namespace socialtest
