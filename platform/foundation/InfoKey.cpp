/*
 * Holds no earlier value: the destructor passes nullopt for mName, so nested keys don't restore
 * each other.
 */
#include "platform/foundation/InfoKey.h"

#include "platform/foundation/Bundle.h"

namespace pf {

InfoKey::InfoKey(std::string key, const std::string& value) : mName(std::move(key)) {
    Bundle::setInfoOverride(mName, value);
}

InfoKey::~InfoKey() {
    Bundle::setInfoOverride(mName, std::nullopt);
}

} // namespace pf
