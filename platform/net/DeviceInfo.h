#pragma once

#include <string>

namespace pf {

// Facts about the device that the user agent names.
struct DeviceInfo {
    std::string model;         // hardware model ("x86_64")
    std::string systemName;    // "Linux"
    std::string systemVersion; // kernel release
    static DeviceInfo current();
};

} // namespace pf
