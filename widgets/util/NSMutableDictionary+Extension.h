#pragma once

#include <cstdint>
#include <string_view>

#include "platform/foundation/Object.h"

namespace pf {
class Dictionary;
class MutableDictionary;
} // namespace pf

// Integers, floats and booleans stored in and read from dictionaries as number objects that keep their type
// ('i', 'I', 'f', 'c'). The setters replace any earlier value under the key; the getters read a missing key as 0.
namespace NSMutableDictionary_Extension {

void setInt(pf::MutableDictionary& dictionary, std::int32_t value, const pf::Id& key);
void setUnsignedInt(pf::MutableDictionary& dictionary, std::uint32_t value, const pf::Id& key);
void setFloat(pf::MutableDictionary& dictionary, float value, const pf::Id& key);
void setBool(pf::MutableDictionary& dictionary, bool value, const pf::Id& key);
void setInt(pf::MutableDictionary& dictionary, std::int32_t value, std::string_view key);
void setUnsignedInt(pf::MutableDictionary& dictionary, std::uint32_t value, std::string_view key);
void setFloat(pf::MutableDictionary& dictionary, float value, std::string_view key);
void setBool(pf::MutableDictionary& dictionary, bool value, std::string_view key);

std::int32_t intForKey(const pf::Dictionary& dictionary, const pf::Id& key);
std::uint32_t unsignedIntForKey(const pf::Dictionary& dictionary, const pf::Id& key);
float floatForKey(const pf::Dictionary& dictionary, const pf::Id& key);
bool boolForKey(const pf::Dictionary& dictionary, const pf::Id& key);
std::int32_t intForKey(const pf::Dictionary& dictionary, std::string_view key);
std::uint32_t unsignedIntForKey(const pf::Dictionary& dictionary, std::string_view key);
float floatForKey(const pf::Dictionary& dictionary, std::string_view key);
bool boolForKey(const pf::Dictionary& dictionary, std::string_view key);

} // namespace NSMutableDictionary_Extension
