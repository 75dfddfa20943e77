/*
 * Reads typed values from a dictionary and remembers whether any had the wrong type. The readers
 * return nullopt both for an absent key and for a bad value; only mValid tells them apart. It is
 * never set back to true, so a caller can read all it needs and then check valid() once.
 */
#include "media/transfer/ZRPlistReader.h"

#include "platform/foundation/Array.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Number.h"
#include "platform/foundation/String.h"

#include <cmath>

ZRPlistReader::ZRPlistReader(std::shared_ptr<pf::Dictionary> dictionary) : mDictionary(std::move(dictionary)) {
    // Without a dictionary each read gives nullopt, as if the key were absent, so the flag must be
    // lowered here.
    if (!mDictionary) mValid = false;
}

std::optional<std::string> ZRPlistReader::text(const char* key) {
    auto value = mDictionary ? mDictionary->objectForKey(key) : nullptr;
    if (!value) return std::nullopt;
    auto string = pf::as<pf::String>(value);
    if (!string) {
        mValid = false;
        return std::nullopt;
    }
    return string->utf8();
}

// One element that is not a string refuses the whole array. An empty array gives an empty vector,
// not nullopt.
std::optional<std::vector<std::string>> ZRPlistReader::texts(const char* key) {
    auto value = mDictionary ? mDictionary->objectForKey(key) : nullptr;
    if (!value) return std::nullopt;
    auto array = pf::as<pf::Array>(value);
    if (!array) {
        mValid = false;
        return std::nullopt;
    }
    std::vector<std::string> result;
    for (std::size_t i = 0; i < array->count(); ++i) {
        auto string = pf::as<pf::String>(array->objectAtIndex(i));
        if (!string) {
            mValid = false;
            return std::nullopt;
        }
        result.push_back(string->utf8());
    }
    return result;
}

std::optional<std::int64_t> ZRPlistReader::integer(const char* key) {
    auto value = mDictionary ? mDictionary->objectForKey(key) : nullptr;
    if (!value) return std::nullopt;
    auto number = pf::as<pf::Number>(value);
    // Integers outside the 64-bit range (and reals that are no number) are not integers.
    const double approximate = number ? number->doubleValue() : 0;
    // The limit lies just under 2^63, about 9.223e18, so the conversion below stays in range.
    if (!number || !std::isfinite(approximate) || std::fabs(approximate) > 9.2e18) {
        mValid = false;
        return std::nullopt;
    }
    return number->longLongValue();
}

// Any number is accepted, not only a stored boolean.
std::optional<bool> ZRPlistReader::flag(const char* key) {
    auto value = mDictionary ? mDictionary->objectForKey(key) : nullptr;
    if (!value) return std::nullopt;
    auto number = pf::as<pf::Number>(value);
    if (!number) {
        mValid = false;
        return std::nullopt;
    }
    return number->boolValue();
}

std::optional<double> ZRPlistReader::real(const char* key) {
    auto value = mDictionary ? mDictionary->objectForKey(key) : nullptr;
    if (!value) return std::nullopt;
    auto number = pf::as<pf::Number>(value);
    // NaN and the infinities count as a wrong type.
    if (!number || !std::isfinite(number->doubleValue())) {
        mValid = false;
        return std::nullopt;
    }
    return number->doubleValue();
}
