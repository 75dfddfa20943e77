#pragma once

#include <functional>
#include <memory>
#include <string_view>

namespace pf {

// A set of Unicode code points, tested by membership.
class CharacterSet {
public:
    // Unicode general category Zs and the tab.
    static const CharacterSet& whitespaceCharacterSet();
    // Categories Z*, U+000A to U+000D and U+0085.
    static const CharacterSet& whitespaceAndNewlineCharacterSet();
    // U+000A to U+000D, U+0085, U+2028 and U+2029.
    static const CharacterSet& newlineCharacterSet();
    // Unicode decimal digits (category Nd).
    static const CharacterSet& decimalDigitCharacterSet();
    // The characters of the UTF-8 text.
    static CharacterSet characterSetWithCharactersInString(std::string_view utf8);

    explicit CharacterSet(std::function<bool(char32_t)> predicate);

    bool characterIsMember(char32_t codePoint) const;
    CharacterSet invertedSet() const;

private:
    std::shared_ptr<const std::function<bool(char32_t)>> mPredicate;
};

} // namespace pf
