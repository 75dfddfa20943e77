#pragma once

#include <memory>
#include <string>

#include "platform/foundation/Object.h"

namespace pf {
class String;
}
class SRJsonBase;

// The scanning machinery of the error-tracing JSON parser. It reads the zero-terminated UTF-8 bytes of a text
// with a cursor and reports failures into the error trace of its owner, which also carries the nesting limit.
// Objects arrive as mutable dictionaries, arrays as mutable arrays, strings as mutable strings, numbers as
// exact decimal numbers, true and false as Boolean numbers and null as the null object.
class SRJsonScanner {
public:
    explicit SRJsonScanner(SRJsonBase& owner) : mOwner(owner) {}

    // A dictionary or an array; null on failure (the trace tells why).
    pf::Id objectWithString(const std::shared_ptr<pf::String>& text);
    // Any JSON value, top-level scalars included; null on failure.
    pf::Id fragmentWithString(const std::shared_ptr<pf::String>& text);

    // Scanning steps, valid only during a call (the cursor points into the text being parsed).
    bool scanValue(pf::Id& value);
    bool scanRestOfTrue(pf::Id& value);
    bool scanRestOfFalse(pf::Id& value);
    bool scanRestOfNull(pf::Id& value);
    bool scanRestOfArray(pf::Id& value);
    bool scanRestOfDictionary(pf::Id& value);
    bool scanRestOfString(pf::Id& value);
    // One character of a \u escape (the cursor just after the u), appended as UTF-8.
    bool scanUnicodeChar(std::string& into);
    bool scanHexQuad(unsigned& value);
    bool scanNumber(pf::Id& value);
    bool scanIsAtEnd();

private:
    void skipWhitespace();
    bool scanString(std::string& into);
    // Failures with a formatted message, kept out of the recursive steps so that their frames stay small.
    bool failWithByte(unsigned code, const char* format, char byte);
    bool failWithKey(const pf::Id& key);

    SRJsonBase& mOwner;
    const char* c = nullptr;
};
