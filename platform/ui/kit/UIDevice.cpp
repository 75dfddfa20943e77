/*
 * Answers questions about the device from the current DeviceProfile, fetched anew on each call, so
 * a change of profile shows at once. The orientation and the count of open requests for its
 * notifications live in the one shared instance.
 */
#include "platform/ui/kit/UIDevice.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/base/UINotifications.h"

namespace pf {

UIDevice& UIDevice::currentDevice() {
    static UIDevice device;
    return device;
}

std::string UIDevice::name() const {
    return DeviceProfile::current()->name;
}

std::string UIDevice::model() const {
    return DeviceProfile::current()->model;
}

std::string UIDevice::systemName() const {
    return DeviceProfile::current()->systemName;
}

std::string UIDevice::systemVersion() const {
    return DeviceProfile::current()->systemVersion;
}

UIUserInterfaceIdiom UIDevice::userInterfaceIdiom() const {
    return DeviceProfile::current()->isPad() ? UIUserInterfaceIdiomPad : UIUserInterfaceIdiomPhone;
}

bool UIDevice::isMultitaskingSupported() const {
    return DeviceProfile::current()->multitaskingSupported;
}

void UIDevice::setOrientation(UIDeviceOrientation orientation) {
    if (orientation == mOrientation) {
        return;
    }
    // Stored before posting, so an observer that asks for the orientation gets the new one. The
    // change is kept even when nobody has asked for notifications.
    mOrientation = orientation;
    if (mGenerating > 0) {
        NotificationCenter::defaultCenter().postNotification(UIDeviceOrientationDidChangeNotification);
    }
}

void UIDevice::endGeneratingDeviceOrientationNotifications() {
    // Stopping at zero keeps a surplus end from cancelling out a later begin.
    if (mGenerating > 0) {
        --mGenerating;
    }
}

// Compares the profile's version with the one that brought the feature: a 6.0 profile has
// CapInsets and StoreProductView but not BarTintColor.
bool UIDevice::isAvailable(UIKitFeature feature) {
    auto p = DeviceProfile::current();
    switch (feature) {
    case UIKitFeature::CapInsets:
    case UIKitFeature::AppearanceProxy:
        return p->systemVersionAtLeast("5.0");
    case UIKitFeature::StoreProductView:
        return p->systemVersionAtLeast("6.0");
    case UIKitFeature::TableSeparatorInset:
    case UIKitFeature::BarTintColor:
        return p->systemVersionAtLeast("7.0");
    }
    // Reached only by a value outside the enum, since each feature returns above.
    return false;
}

void UIDevice::reset() {
    mOrientation = UIDeviceOrientationPortrait;
    mGenerating = 0;
}

UIUserInterfaceIdiom UI_USER_INTERFACE_IDIOM() {
    return UIDevice::currentDevice().userInterfaceIdiom();
}

} // namespace pf
