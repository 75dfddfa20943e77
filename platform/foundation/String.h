#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Object.h"
#include "platform/foundation/Range.h"

namespace pf {

class Array;
class CharacterSet;
class MutableString;

// Options of a search in a string.
enum StringCompareOptions : unsigned {
    kLiteralSearch = 2,
    // The searched-for text is a regular expression (ICU syntax), searched for case-sensitively. Each search
    // runs under the time limit of RegexTimeLimit.h; one that runs past it finds nothing.
    kRegularExpressionSearch = 1024,
};

// An immutable text, stored as UTF-8. Lengths, indexes and ranges count UTF-16 units; substrings never cut
// a surrogate pair.
class String : public Object {
public:
    static std::shared_ptr<String> create(std::string utf8 = {});
    static std::shared_ptr<String> createWithUtf16(std::u16string_view utf16);
    // The shared empty string.
    static const std::shared_ptr<String>& empty();

    explicit String(std::string utf8);
    ~String() override;

    // The UTF-8 text.
    const std::string& utf8() const { return mText; }
    const std::string& str() const { return mText; }
    const char* UTF8String() const { return mText.c_str(); }
    std::u16string utf16() const;

    // Length in UTF-16 units.
    std::size_t length() const;
    // Length of the UTF-8 form in bytes.
    std::size_t lengthOfUtf8Bytes() const { return mText.size(); }
    char16_t characterAtIndex(std::size_t index) const;

    std::shared_ptr<String> substringWithRange(Range range) const;
    std::shared_ptr<String> substringFromIndex(std::size_t index) const;
    std::shared_ptr<String> substringToIndex(std::size_t index) const;
    // Range of the first occurrence, counted in UTF-16 units; {kNotFound, 0} when absent or empty.
    Range rangeOfString(std::string_view other) const;
    // The same with options; with kRegularExpressionSearch the first match of the pattern, {kNotFound, 0} when
    // there is none, the pattern does not compile or the search runs out of time; an empty text or
    // pattern finds nothing.
    Range rangeOfString(std::string_view other, unsigned options) const;

    ComparisonResult compare(const String& other) const;
    ComparisonResult compare(std::string_view other) const;
    ComparisonResult caseInsensitiveCompare(const String& other) const;
    bool isEqualToString(std::string_view other) const { return mText == other; }
    bool hasPrefix(std::string_view prefix) const;
    bool hasSuffix(std::string_view suffix) const;

    std::shared_ptr<String> stringByTrimmingCharactersInSet(const CharacterSet& set) const;
    std::shared_ptr<String> stringByAppendingString(std::string_view other) const;
    std::shared_ptr<String> lowercaseString() const;
    std::shared_ptr<String> uppercaseString() const;
    std::shared_ptr<Array> componentsSeparatedByString(std::string_view separator) const;

    const char* className() const override;
    bool isEqual(const Object& other) const override;
    std::size_t hash() const override;
    std::string description() const override;
    Id copy() const override;
    Id mutableCopy() const override;

    // Leading number, the platform way: leading white space, optional sign, digits; 0 when none.
    int intValue() const override;
    long long integerValue() const override;
    long long longLongValue() const override;
    unsigned long long unsignedLongLongValue() const override;
    double doubleValue() const override;
    float floatValue() const override;
    // true for a leading "Y", "y", "T", "t" or a non-zero digit (after white space, signs and zeros).
    bool boolValue() const override;
    std::string stringValue() const override { return mText; }

    // Hash of a UTF-8 text, the same value hash() gives a String of that text.
    static std::size_t hashOfUtf8(std::string_view utf8);

    // Whether the text is well-formed UTF-8 (no surrogates or overlong forms; noncharacters allowed), worked out
    // once. A string made from text already known to be well formed says so at once.
    bool isWellFormedUtf8() const;
    static std::shared_ptr<String> createWellFormed(std::string utf8);

protected:
    std::string mText;
    // UTF-16 length, computed on first use (strings are read from several threads).
    mutable std::atomic<std::size_t> mLength16{static_cast<std::size_t>(-1)};
    // 0 not yet known, 1 well-formed UTF-8, 2 not.
    mutable std::atomic<uint8_t> mUtf8State{0};
};

} // namespace pf
