#pragma once

#include <memory>
#include <string>

#include "app/globals/ZRGlobals.h"
#include "platform/device/DeviceProfile.h"
#include "platform/testing/TempHome.h"
#include "platform/ui/kit/UIScreen.h"
#include "platform/ui/kit/UIWindow.h"
#include "platform/ui/testing/UIDriver.h"

// A phone of the given system version, set up as the app starts: its own home, the device profile, the start-up
// globals, the UI driver and a shown key window filling the screen.
struct ProfileScope {
    explicit ProfileScope(const std::string& systemVersion) {
        pf::DeviceProfile profile;
        profile.machine = "iPhone6,1";
        profile.cpuCount = 2;
        profile.systemVersion = systemVersion;
        pf::DeviceProfile::setCurrent(profile);
    }
    ~ProfileScope() { pf::DeviceProfile::resetCurrent(); }
    ProfileScope(const ProfileScope&) = delete;
    ProfileScope& operator=(const ProfileScope&) = delete;
};

struct WidgetScreen {
    pf::TempHome home;
    ProfileScope profile;
    pf::UIDriver driver;
    std::shared_ptr<pf::UIWindow> window;

    explicit WidgetScreen(const std::string& systemVersion = "7.0") : profile(systemVersion) {
        ZRSetUpGlobals();
        window = pf::UIView::create<pf::UIWindow>(gScreenBounds);
        window->setBackgroundColor(gColorLightGray);
        window->makeKeyAndVisible();
        driver.drain();
    }
};
