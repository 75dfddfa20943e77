/*
 * Converts a string value of a dictionary to UTF-8, with a null dictionary or a missing string
 * giving an absent result instead of an empty one.
 */
#include "core/packets/ZRPacketValues.h"

#include "platform/foundation/Dictionary.h"
#include "platform/foundation/String.h"

namespace ZRPacketValues {

std::optional<std::string> stringForKey(const std::shared_ptr<pf::Dictionary>& dict, const char* key) {
    if (!dict) return std::nullopt;
    if (auto text = dict->stringForKey(key)) return text->utf8();
    return std::nullopt;
}

} // namespace ZRPacketValues
