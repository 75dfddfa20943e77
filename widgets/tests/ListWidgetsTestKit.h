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

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "platform/ui/graphics/UIImage.h"

// The 0xAARRGGBB value of an opaque colour, as a rendered picture holds it.
inline uint32_t opaquePixel(const pf::UIColor& color) {
    auto channel = [](pf::CGFloat c) { return uint32_t(c * 255 + 0.5f); };
    return 0xFF000000u | channel(color.r) << 16 | channel(color.g) << 8 | channel(color.b);
}

// Whether the picture's pixel (in pixels) is the expected 0xAARRGGBB value within `tolerance` per channel.
inline ::testing::AssertionResult pixelNear(const std::shared_ptr<const pf::UIImage>& image, int x, int y,
                                            uint32_t expected, int tolerance = 3) {
    if (!image) {
        return ::testing::AssertionFailure() << "no picture";
    }
    const uint32_t actual = image->CGImage()->pixel(x, y);
    for (int shift = 0; shift < 32; shift += 8) {
        if (std::abs(int(actual >> shift & 0xFF) - int(expected >> shift & 0xFF)) > tolerance) {
            char text[80];
            std::snprintf(text, sizeof text, "pixel (%d, %d) is %08X, not %08X", x, y, actual, expected);
            return ::testing::AssertionFailure() << text;
        }
    }
    return ::testing::AssertionSuccess();
}

// The folder of this library's goldens.
inline std::string widgetGoldens() {
    return std::string(KM_SOURCE_DIR) + "/widgets/tests/goldens";
}
