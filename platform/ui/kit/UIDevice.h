#pragma once

#include <string>

#include "platform/device/DeviceProfile.h"

namespace pf {

enum UIDeviceOrientation : int {
    UIDeviceOrientationUnknown = 0,
    UIDeviceOrientationPortrait,
    UIDeviceOrientationPortraitUpsideDown,
    UIDeviceOrientationLandscapeLeft,
    UIDeviceOrientationLandscapeRight,
    UIDeviceOrientationFaceUp,
    UIDeviceOrientationFaceDown,
};

enum UIUserInterfaceIdiom : int { UIUserInterfaceIdiomPhone = 0, UIUserInterfaceIdiomPad = 1 };

// What the platform offered by system version; the app asks before using them, so a profile of an older system
// reaches the older branches.
enum class UIKitFeature {
    CapInsets,           // resizable images by cap insets (5.0)
    AppearanceProxy,     // appearance proxies (5.0)
    StoreProductView,    // the store view (6.0)
    TableSeparatorInset, // table and cell separator insets (7.0)
    BarTintColor,        // bars' tint colour (7.0)
};

// The device, from the device profile; the orientation is set by the test driver and announced while the device
// generates orientation notifications.
class UIDevice {
public:
    static UIDevice& currentDevice();

    std::string name() const;
    std::string model() const;
    std::string localizedModel() const { return model(); }
    std::string systemName() const;
    std::string systemVersion() const;
    UIUserInterfaceIdiom userInterfaceIdiom() const;
    bool isMultitaskingSupported() const;

    UIDeviceOrientation orientation() const { return mOrientation; }
    void setOrientation(UIDeviceOrientation orientation);
    bool isGeneratingDeviceOrientationNotifications() const { return mGenerating > 0; }
    void beginGeneratingDeviceOrientationNotifications() { ++mGenerating; }
    void endGeneratingDeviceOrientationNotifications();

    // Whether the profile's system version offers the feature.
    static bool isAvailable(UIKitFeature feature);

    // Portrait, not generating (tests start clean).
    void reset();

private:
    UIDeviceOrientation mOrientation = UIDeviceOrientationPortrait;
    int mGenerating = 0;
};

// The idiom of the current device.
UIUserInterfaceIdiom UI_USER_INTERFACE_IDIOM();

} // namespace pf
