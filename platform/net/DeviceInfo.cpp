/*
 * Copies the model, system name and system version from the current device profile.
 */
#include "platform/net/DeviceInfo.h"

#include "platform/device/DeviceProfile.h"

namespace pf {

DeviceInfo DeviceInfo::current() {
    auto profile = DeviceProfile::current();
    return DeviceInfo{profile->model, profile->systemName, profile->systemVersion};
}

} // namespace pf
