/*
 * Sets up and tears down the process-wide state the view tests depend on: device profile, core
 * services, globals and a key window. A test constructs it before its views, then adds them to the
 * window and uses the driver to touch or drain.
 */
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/globals/ZRGlobals.h"
#include "core/services/ZRCoreServices.h"
#include "platform/device/DeviceProfile.h"
#include "platform/testing/TempHome.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/UIScreen.h"
#include "platform/ui/kit/UIWindow.h"
#include "platform/ui/testing/PixelProbe.h"
#include "platform/ui/testing/UIDriver.h"

// A phone of the given screen scale, launched as the app launches: the start-up globals first, then a window
// filling the screen in the given colour.
class ViewsFixture {
public:
    // The profile comes first because the screen's bounds and scale depend on it, and the globals
    // precede the window. The members home and driver already exist when this body runs.
    explicit ViewsFixture(double scale = 2, pf::UIColor background = pf::UIColor::whiteColor()) {
        pf::DeviceProfile profile;
        profile.machine = "iPhone5,2";
        profile.cpuCount = 2;
        profile.screenScale = scale;
        pf::DeviceProfile::setCurrent(profile);
        ZRCoreServices::reset();
        ZRSetUpGlobals();
        window = pf::UIWindow::create<pf::UIWindow>(pf::UIScreen::mainScreen().bounds());
        window->setBackgroundColor(background);
        window->makeKeyAndVisible();
    }
    // The window goes first, while the profile and services are still in place; left to member
    // destruction, it would go after both resets.
    ~ViewsFixture() {
        window.reset();
        pf::DeviceProfile::resetCurrent();
        ZRCoreServices::reset();
    }
    ViewsFixture(const ViewsFixture&) = delete;
    ViewsFixture& operator=(const ViewsFixture&) = delete;

    pf::TempHome home;
    pf::UIDriver driver;
    std::shared_ptr<pf::UIWindow> window;
};

using pf::pixelAt;
using pf::pixelNear;
