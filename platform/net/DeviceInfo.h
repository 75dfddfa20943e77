#pragma once

#include <string>

namespace pf {

// Facts about the device that the user agent names, as the device profile (platform/device) gives them.
struct DeviceInfo {
    std::string model;         // "iPhone"
    std::string systemName;    // "iPhone OS"
    std::string systemVersion; // "7.0"
    static DeviceInfo current();
};

} // namespace pf
