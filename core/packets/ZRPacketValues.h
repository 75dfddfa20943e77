#pragma once

#include <memory>
#include <optional>
#include <string>

namespace pf {
class Dictionary;
}

// Typed reads of packet dictionaries.
namespace ZRPacketValues {

// The string under the key; absent when the dictionary or the key is missing or the value is not a string.
std::optional<std::string> stringForKey(const std::shared_ptr<pf::Dictionary>& dict, const char* key);

} // namespace ZRPacketValues
