#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>

#include "app/globals/ZRGlobals.h"
#include "core/services/ZRCoreServices.h"
#include "platform/device/DeviceProfile.h"
#include "platform/testing/TempHome.h"
#include "platform/ui/graphics/CGImage.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/UIScreen.h"
#include "platform/ui/kit/UIWindow.h"
#include "platform/ui/testing/PixelProbe.h"
#include "platform/ui/testing/UIDriver.h"

// The setting of the recording road's view tests: a phone 320 points wide and `screenHeight` high (scale 2, system
// 7.0) with the start-up globals set, in a home of its own, on virtual time, and a shown key window filling the
// screen in the given colour for the views under test.
class RecordingViewsFixture {
public:
    explicit RecordingViewsFixture(double screenHeight = 568, pf::UIColor background = pf::UIColor::whiteColor()) {
        pf::DeviceProfile profile;
        profile.machine = "iPhone6,1";
        profile.cpuCount = 2;
        profile.systemVersion = "7.0";
        profile.screenWidth = 320;
        profile.screenHeight = screenHeight;
        profile.screenScale = 2;
        pf::DeviceProfile::setCurrent(profile);
        ZRCoreServices::reset();
        ZRSetUpGlobals();
        window = pf::UIWindow::create<pf::UIWindow>(pf::UIScreen::mainScreen().bounds());
        window->setBackgroundColor(background);
        window->makeKeyAndVisible();
        driver.drain();
    }
    ~RecordingViewsFixture() {
        driver.settle(5);
        window.reset();
        driver.drain();
        pf::DeviceProfile::resetCurrent();
        ZRCoreServices::reset();
    }
    RecordingViewsFixture(const RecordingViewsFixture&) = delete;
    RecordingViewsFixture& operator=(const RecordingViewsFixture&) = delete;

    pf::TempHome home;
    pf::UIDriver driver;
    std::shared_ptr<pf::UIWindow> window;
};

using pf::pixelAt;
using pf::pixelNear;

struct RGB {
    int r, g, b;
};

// The colour seen where a colour is drawn at the alpha over an opaque background.
inline RGB blended(RGB colour, double alpha, RGB background) {
    auto mix = [alpha](int c, int under) { return int(std::lround(c * alpha + under * (1 - alpha))); };
    return {mix(colour.r, background.r), mix(colour.g, background.g), mix(colour.b, background.b)};
}

// Whether an opaque pixel is within `tolerance` of the colour in each channel.
inline ::testing::AssertionResult pixelNear(std::uint32_t pixel, RGB colour, int tolerance = 3) {
    return pf::pixelNear(pixel, colour.r, colour.g, colour.b, tolerance);
}
