/*
 * Tests code points for membership through a predicate held by shared pointer, so copies of a set
 * and its inversion use the same function. The ready-made sets are built once, on first use, and
 * handed out by reference; they combine fixed code points with ICU's general categories. A set
 * made from text searches a sorted list of its characters instead.
 */
#include "platform/foundation/CharacterSet.h"

#include <algorithm>
#include <string>
#include <vector>

#include <unicode/uchar.h>

#include "platform/foundation/Utf16.h"

namespace pf {

namespace {

bool isNewline(char32_t c) {
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

} // namespace

CharacterSet::CharacterSet(std::function<bool(char32_t)> predicate)
    : mPredicate(std::make_shared<const std::function<bool(char32_t)>>(std::move(predicate))) {}

bool CharacterSet::characterIsMember(char32_t codePoint) const {
    return (*mPredicate)(codePoint);
}

CharacterSet CharacterSet::invertedSet() const {
    // The lambda holds the predicate itself, not this set, so the inverted set may outlive the one
    // it came from.
    auto inner = mPredicate;
    return CharacterSet([inner](char32_t c) { return !(*inner)(c); });
}

const CharacterSet& CharacterSet::whitespaceCharacterSet() {
    static const CharacterSet set(
        [](char32_t c) { return c == 0x09 || u_charType(static_cast<UChar32>(c)) == U_SPACE_SEPARATOR; });
    return set;
}

const CharacterSet& CharacterSet::whitespaceAndNewlineCharacterSet() {
    static const CharacterSet set([](char32_t c) {
        // U+2028 and U+2029 are not listed here because the line and paragraph separator
        // categories below bring them in.
        if ((c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x09) return true;
        int8_t type = u_charType(static_cast<UChar32>(c));
        return type == U_SPACE_SEPARATOR || type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR;
    });
    return set;
}

const CharacterSet& CharacterSet::newlineCharacterSet() {
    static const CharacterSet set(isNewline);
    return set;
}

const CharacterSet& CharacterSet::decimalDigitCharacterSet() {
    static const CharacterSet set(
        [](char32_t c) { return u_charType(static_cast<UChar32>(c)) == U_DECIMAL_DIGIT_NUMBER; });
    return set;
}

CharacterSet CharacterSet::characterSetWithCharactersInString(std::string_view utf8) {
    std::vector<char32_t> members;
    std::size_t pos = 0;
    // decodeUtf8 moves pos past the character it reads, which is what ends the loop.
    while (pos < utf8.size())
        members.push_back(decodeUtf8(utf8, pos));
    // binary_search needs sorted members. Repeated characters do no harm, and an empty text gives
    // a set without members.
    std::sort(members.begin(), members.end());
    return CharacterSet(
        [members = std::move(members)](char32_t c) { return std::binary_search(members.begin(), members.end(), c); });
}

} // namespace pf
