/*
 * Finds the next face code in UTF-16 text and moves the search range behind it, so a caller can
 * walk through all codes by passing the same range again. A candidate that fails is skipped and
 * the scan goes on; when nothing is found, the caller's range stays unchanged.
 */
#include "widgets/text/NSString+Smiley.h"

namespace NSString_Smiley {
namespace {

bool isAsciiSpace(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f';
}

// The leading integer of two characters: optional white space and sign, then digits.
int leadingInteger(char16_t first, char16_t second) {
    // Reading stops at the first character that does not fit: " 7" gives 7, "1x" gives 1 and "xx"
    // gives 0.
    const char16_t chars[2] = {first, second};
    std::size_t i = 0;
    while (i < 2 && isAsciiSpace(chars[i]))
        ++i;
    bool negative = false;
    if (i < 2 && (chars[i] == u'+' || chars[i] == u'-')) negative = chars[i++] == u'-';
    int value = 0;
    for (; i < 2 && chars[i] >= u'0' && chars[i] <= u'9'; ++i)
        value = value * 10 + (chars[i] - u'0');
    return negative ? -value : value;
}

} // namespace

pf::Range scanFirstFaceValue(std::u16string_view text, int32_t* faceValue, pf::Range* searchRange) {
    const pf::Range notFound{pf::kNotFound, 0};
    if (faceValue) *faceValue = -1;
    if (!searchRange) return notFound;
    pf::Range range = *searchRange;
    const std::size_t size = text.size();
    for (;;) {
        // Comparing with size - location avoids an overflow in location + length.
        if (range.length < 3 || range.location > size || range.length > size - range.location) return notFound;
        const std::size_t end = range.end();
        const std::size_t open = text.substr(range.location, range.length).find(u'[');
        if (open == std::u16string_view::npos) return notFound;
        const std::size_t p = range.location + open;
        if (p + 1 >= size || text[p + 1] != u'/') {
            range = {p + 1, end - (p + 1)};
            continue;
        }
        // A later "[" would have even less room for five units, so the search can end here.
        if (size - p < 5) return notFound;
        const std::size_t afterSlash = p + 2;
        if (text[p + 4] != u']') {
            // The "[" may be the last unit in range, which puts afterSlash beyond end; the check
            // keeps the unsigned length from wrapping.
            range = {afterSlash, end > afterSlash ? end - afterSlash : 0};
            continue;
        }
        const int value = leadingInteger(text[p + 2], text[p + 3]);
        // Zero also means "no digits", so only a literal "00" is accepted for it. "07" gives 7 +
        // 33 = 40.
        if ((value >= 1 && value <= 46) || (text[p + 2] == u'0' && text[p + 3] == u'0')) {
            if (faceValue) *faceValue = value + 33;
            *searchRange = {p + 5, size - (p + 5)};
            return {p, 5};
        }
        range = {afterSlash, end > afterSlash ? end - afterSlash : 0};
    }
}

} // namespace NSString_Smiley
