/*
 * Takes one snapshot of the device, system and app bundle for the events to report. Optional
 * fields stay unset when their source has no value, so that encoders can leave their keys out.
 */
#include "sdk/analytics/zta/ZTA4QCEnv.h"

#include <cstdio>

#include "codecs/udid/SlotUDID.h"
#include "platform/device/DeviceProfile.h"
#include "platform/foundation/Array.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/String.h"
#include "platform/foundation/TimeZone.h"
#include "platform/foundation/UserDefaults.h"

ZTA4QCEnv ZTA4QCEnv::gather() {
    ZTA4QCEnv env;
    auto device = pf::DeviceProfile::current();
    env.platform = device->systemName;
    if (device->systemVersionAtLeast("6.0")) env.ifv = pf::DeviceProfile::identifierForVendor();
    env.devicename = device->machine;
    env.modulename = device->model;
    env.os_version = device->systemVersion;
    env.timezone = pf::TimeZone::systemTimeZone()->name();
    char resolution[64];
    // "%.f" prints no decimals, so points times scale give whole pixels: 375 by 667 at scale 2
    // becomes "750x1334".
    std::snprintf(resolution, sizeof resolution, "%.fx%.f", device->screenWidth * device->screenScale,
                  device->screenHeight * device->screenScale);
    env.resolution = resolution;
    env.deviceid = ZTA4QCSlotUDID::value();
    if (auto languages = pf::UserDefaults::standard()->arrayForKey("AppleLanguages");
        languages && languages->count() > 0)
        env.language = pf::stringValue(languages->objectAtIndex(0));
    // Both codes are needed, and they are joined as text so that leading zeros stay: "460" and
    // "01" give "46001".
    if (!device->mobileCountryCode.empty() && !device->mobileNetworkCode.empty())
        env.mccmnc = device->mobileCountryCode + device->mobileNetworkCode;
    auto bundle = pf::Bundle::main();
    env.app_version = bundle->infoString("CFBundleShortVersionString");
    // The build version stands in for a missing short version, so app_version is not left empty.
    if (env.app_version.empty()) env.app_version = bundle->infoString("CFBundleVersion");
    if (env.app_version.empty()) env.app_version = "unknown";
    return env;
}
