#pragma once

#include <string>

namespace pf {

// Sets an Info key for the test's lifetime (through the environment the main bundle reads), and drops it after.
class InfoKey {
public:
    InfoKey(std::string key, const std::string& value);
    ~InfoKey();
    InfoKey(const InfoKey&) = delete;
    InfoKey& operator=(const InfoKey&) = delete;

private:
    std::string mName;
};

} // namespace pf
