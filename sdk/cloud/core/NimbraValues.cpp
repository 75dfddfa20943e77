/*
 * Reads optional reply fields, testing for null before the conversion so that a JSON null counts
 * as absent, not as text.
 */
#include "sdk/cloud/core/NimbraValues.h"

#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Null.h"

namespace nimbra {

std::optional<std::string> optionalText(const pf::Dictionary& dictionary, const char* key) {
    auto value = dictionary.objectForKey(key);
    if (pf::isNilOrNull(value)) {
        return std::nullopt;
    }
    return pf::stringValue(value);
}

} // namespace nimbra
