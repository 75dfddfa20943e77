#pragma once

#include <string>

namespace pf {

// Sets an Info key of the main bundle for the object's lifetime (Bundle::setInfoOverride), and drops it after: a test
// points the app at its servers, the demo's servers point the tour at themselves.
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
