/*
 * Sets an environment variable for the object's lifetime, resetting the main bundle after each
 * change so stale values don't linger.
 */
#include "platform/testing/InfoKey.h"

#include "platform/foundation/Bundle.h"

#include <cstdlib>

namespace pf {

InfoKey::InfoKey(std::string key, const std::string& value) : mName("KM_INFO_" + std::move(key)) {
    ::setenv(mName.c_str(), value.c_str(), 1);
    Bundle::resetMain();
}

InfoKey::~InfoKey() {
    ::unsetenv(mName.c_str());
    Bundle::resetMain();
}

} // namespace pf
