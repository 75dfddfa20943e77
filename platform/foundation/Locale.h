#pragma once

#include <string>

namespace pf {

// The device locale. Its identifier ("en_US", "zh_CN") comes from setCurrent() when set, else from
// LC_ALL / LC_MESSAGES / LANG ("zh_CN.UTF-8" reads as "zh_CN"), else "en_US".
class Locale {
public:
    static std::string currentIdentifier();
    // An empty identifier goes back to the environment.
    static void setCurrent(const std::string& identifier);

    // Parts of an identifier: "zh_CN" -> "zh" and "CN"; empty when absent.
    static std::string languageCode(const std::string& identifier);
    static std::string countryCode(const std::string& identifier);

    // The fixed locale for machine-readable dates.
    static constexpr const char* kPosixIdentifier = "en_US_POSIX";
};

} // namespace pf
