/*
 * Boxes C++ scalars into number objects on the way into a dictionary and unboxes them on the way
 * out. The overloads with a text key turn it into a string object and forward to those with an
 * object key, so the conversion rules live in one place for both kinds of key.
 */
#include "widgets/util/NSMutableDictionary+Extension.h"

#include "platform/foundation/MutableDictionary.h"
#include "platform/foundation/Number.h"
#include "platform/foundation/String.h"

namespace NSMutableDictionary_Extension {

namespace {

// Copies the key's bytes, so the caller's view need last only for the call.
pf::Id keyObject(std::string_view key) {
    return pf::String::create(std::string(key));
}

} // namespace

void setInt(pf::MutableDictionary& dictionary, std::int32_t value, const pf::Id& key) {
    dictionary.setObject(pf::Number::numberWithInt(value), key);
}

void setUnsignedInt(pf::MutableDictionary& dictionary, std::uint32_t value, const pf::Id& key) {
    dictionary.setObject(pf::Number::numberWithUnsignedInt(value), key);
}

void setFloat(pf::MutableDictionary& dictionary, float value, const pf::Id& key) {
    dictionary.setObject(pf::Number::numberWithFloat(value), key);
}

void setBool(pf::MutableDictionary& dictionary, bool value, const pf::Id& key) {
    // Kept apart from setInt so that the number carries the boolean type and not an integer 0 or
    // 1.
    dictionary.setObject(pf::Number::numberWithBool(value), key);
}

void setInt(pf::MutableDictionary& dictionary, std::int32_t value, std::string_view key) {
    setInt(dictionary, value, keyObject(key));
}

void setUnsignedInt(pf::MutableDictionary& dictionary, std::uint32_t value, std::string_view key) {
    setUnsignedInt(dictionary, value, keyObject(key));
}

void setFloat(pf::MutableDictionary& dictionary, float value, std::string_view key) {
    setFloat(dictionary, value, keyObject(key));
}

void setBool(pf::MutableDictionary& dictionary, bool value, std::string_view key) {
    setBool(dictionary, value, keyObject(key));
}

std::int32_t intForKey(const pf::Dictionary& dictionary, const pf::Id& key) {
    return pf::intValue(dictionary.objectForKey(key));
}

std::uint32_t unsignedIntForKey(const pf::Dictionary& dictionary, const pf::Id& key) {
    // Reads through 64 bits because values above 2147483647 do not fit a signed 32-bit read. The
    // cast keeps the low 32 bits, so a stored 4294967297 comes back as 1.
    return static_cast<std::uint32_t>(pf::unsignedLongLongValue(dictionary.objectForKey(key)));
}

float floatForKey(const pf::Dictionary& dictionary, const pf::Id& key) {
    return pf::floatValue(dictionary.objectForKey(key));
}

bool boolForKey(const pf::Dictionary& dictionary, const pf::Id& key) {
    return pf::boolValue(dictionary.objectForKey(key));
}

std::int32_t intForKey(const pf::Dictionary& dictionary, std::string_view key) {
    return intForKey(dictionary, keyObject(key));
}

std::uint32_t unsignedIntForKey(const pf::Dictionary& dictionary, std::string_view key) {
    return unsignedIntForKey(dictionary, keyObject(key));
}

float floatForKey(const pf::Dictionary& dictionary, std::string_view key) {
    return floatForKey(dictionary, keyObject(key));
}

bool boolForKey(const pf::Dictionary& dictionary, std::string_view key) {
    return boolForKey(dictionary, keyObject(key));
}

} // namespace NSMutableDictionary_Extension
