/*
 * Helpers for JSON codec tests that reduce decoder results, errors and exceptions to plain values.
 * parse() keeps result and error together in a Parsed, only() and text() unwrap objects, and
 * raised() reports an exception as a string.
 */
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

#include "codecs/json/JSONCodec.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/Number.h"
#include "platform/foundation/String.h"

namespace jsontest {

struct Parsed {
    pf::Id result;
    std::shared_ptr<pf::Error> error;

    std::string message() const { return error ? error->localizedDescription() : std::string(); }
    // Gives 0 when there is no error, so a zero does not show that parsing failed.
    unsigned long long number(const char* key) const {
        if (!error) return 0;
        return pf::unsignedLongLongValue(error->userInfo()->objectForKey(std::string_view(key)));
    }
    unsigned long long atIndex() const { return number("JCAtIndexKey"); }
    unsigned long long line() const { return number("JCLineNumberKey"); }
};

// The Decoder parameter lets the same helper drive another class with these methods. The length is
// passed along, so the text needs no terminating zero.
template <class Decoder = JSONDecoder>
Parsed parse(std::string_view text, JCParseOptionFlags options = 0, bool mutableCollections = false) {
    auto decoder = Decoder::decoderWithParseOptions(options);
    Parsed parsed;
    parsed.result = mutableCollections ? decoder->mutableObjectWithUTF8String(text.data(), text.size(), &parsed.error)
                                       : decoder->objectWithUTF8String(text.data(), text.size(), &parsed.error);
    return parsed;
}

// The only element of a parsed one-element array.
inline pf::Id only(const Parsed& parsed) {
    auto array = pf::as<pf::Array>(parsed.result);
    if (!array || array->count() != 1) return nullptr;
    return array->objectAtIndex(0);
}

// Returns a marker for other types, so a comparison fails readably instead of dereferencing null.
inline std::string text(const pf::Id& object) {
    auto string = pf::as<pf::String>(object);
    return string ? string->utf8() : std::string("<not a string>");
}

// Runs the call and returns the raised exception's "name: reason", or "" when nothing was raised.
template <class F> std::string raised(F&& call) {
    // Exceptions of other types pass through to the test.
    try {
        call();
    } catch (const pf::Exception& e) {
        return e.name() + ": " + e.reason();
    }
    return {};
}

} // namespace jsontest
