/*
 * Converts between UTF-8, code points and UTF-16, and answers questions put in UTF-16 units about
 * text that stays in UTF-8. decodeUtf8() is the base: the counting and indexing functions walk the
 * text from its start, adding two units for a code point from U+10000 up and one otherwise, so
 * their cost grows with the distance walked. Substrings come from mapping unit positions back to
 * byte offsets and copying the bytes between. The functions share no state.
 */
#include "platform/foundation/Utf16.h"

#include <cstdint>

#include <unicode/unistr.h>

namespace pf {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

inline bool isContinuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

// Weight that orders code points as their UTF-16 forms order: supplementary code points (surrogate pairs)
// sort after U+D7FF and before U+E000.
inline std::uint32_t utf16Weight(char32_t cp) {
    if (cp < 0xD800) return cp;
    // Lifts U+E000 to U+FFFF above the highest code point, 0x10FFFF. U+FF5E weighs 0x20FF5E and so
    // sorts after U+1F600, whose first unit is 0xD83D.
    if (cp <= 0xFFFF) return cp + 0x200000;
    return cp;
}

} // namespace

// Needs pos < s.size(), since the first byte is read unchecked. pos moves on by at least one on
// each path, which is what ends the callers' loops.
char32_t decodeUtf8(std::string_view s, std::size_t& pos) {
    const auto at = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    unsigned char c = at(pos);
    if (c < 0x80) {
        ++pos;
        return c;
    }
    std::size_t n = s.size();
    // 0xC0 and 0xC1 are left out because they could only start overlong forms of ASCII.
    if (c >= 0xC2 && c <= 0xDF) {
        if (pos + 1 < n && isContinuation(at(pos + 1))) {
            char32_t cp = ((c & 0x1Fu) << 6) | (at(pos + 1) & 0x3Fu);
            pos += 2;
            return cp;
        }
    } else if (c >= 0xE0 && c <= 0xEF) {
        if (pos + 2 < n) {
            unsigned char c1 = at(pos + 1), c2 = at(pos + 2);
            // These limits catch what the bit pattern can't: after 0xE0 a second byte below 0xA0
            // would be an overlong form, after 0xED one above 0x9F a surrogate. E2 82 AC passes
            // and gives 0x2000 + 0x80 + 0x2C = U+20AC.
            unsigned char lo = (c == 0xE0) ? 0xA0 : 0x80;
            unsigned char hi = (c == 0xED) ? 0x9F : 0xBF;
            if (c1 >= lo && c1 <= hi && isContinuation(c2)) {
                char32_t cp = ((c & 0x0Fu) << 12) | ((c1 & 0x3Fu) << 6) | (c2 & 0x3Fu);
                pos += 3;
                return cp;
            }
        }
    } else if (c >= 0xF0 && c <= 0xF4) {
        if (pos + 3 < n) {
            unsigned char c1 = at(pos + 1), c2 = at(pos + 2), c3 = at(pos + 3);
            // Here the limits keep out overlong forms (0xF0) and values above U+10FFFF (0xF4).
            unsigned char lo = (c == 0xF0) ? 0x90 : 0x80;
            unsigned char hi = (c == 0xF4) ? 0x8F : 0xBF;
            if (c1 >= lo && c1 <= hi && isContinuation(c2) && isContinuation(c3)) {
                char32_t cp = ((c & 0x07u) << 18) | ((c1 & 0x3Fu) << 12) | ((c2 & 0x3Fu) << 6) | (c3 & 0x3Fu);
                pos += 4;
                return cp;
            }
        }
    }
    // A cut or illegal sequence gives up just its lead byte, so ED A0 80 reads as three U+FFFD.
    ++pos;
    return kReplacement;
}

void appendUtf8(std::string& out, char32_t cp) {
    if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = kReplacement;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

bool isValidUtf8(std::string_view bytes) {
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        std::size_t before = pos;
        char32_t cp = decodeUtf8(bytes, pos);
        // A real U+FFFD takes three bytes (EF BF BD), so a replacement after a one-byte step means
        // ill-formed input.
        if (cp == kReplacement && pos - before == 1) return false;
    }
    return true;
}

std::size_t utf16Length(std::string_view s) {
    std::size_t units = 0, pos = 0;
    while (pos < s.size()) {
        if (static_cast<unsigned char>(s[pos]) < 0x80) {
            ++pos;
            ++units;
            continue;
        }
        units += decodeUtf8(s, pos) >= 0x10000 ? 2 : 1;
    }
    return units;
}

std::u16string utf8ToUtf16(std::string_view s) {
    std::u16string out;
    // Enough for the whole result: one to three bytes give one unit, four bytes give two.
    out.reserve(s.size());
    std::size_t pos = 0;
    while (pos < s.size()) {
        char32_t cp = decodeUtf8(s, pos);
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

std::string utf16ToUtf8(std::u16string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        char32_t u = s[i];
        // Joins a high unit with the low one right behind it: D83D DE00 gives 0x10000 + 0xF400 +
        // 0x200 = U+1F600.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            char32_t cp = 0x10000 + ((u - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            appendUtf8(out, cp);
            ++i;
        } else {
            appendUtf8(out, u); // a lone surrogate becomes U+FFFD
        }
    }
    return out;
}

std::size_t utf8OffsetOfUtf16Index(std::string_view s, std::size_t index) {
    std::size_t units = 0, pos = 0;
    while (pos < s.size() && units < index) {
        std::size_t before = pos;
        std::size_t width = decodeUtf8(s, pos) >= 0x10000 ? 2 : 1;
        // The index points at the second unit of a pair: in "a" followed by U+1F600, index 2 gives
        // byte 1.
        if (units + width > index) return before;
        units += width;
    }
    return pos;
}

std::size_t utf16IndexOfUtf8Offset(std::string_view s, std::size_t offset) {
    std::size_t units = 0, pos = 0;
    while (pos < s.size()) {
        char32_t cp = decodeUtf8(s, pos);
        // pos is already past the character, so this stops at the one holding the offset before
        // its units are counted.
        if (pos > offset) return units;
        units += cp >= 0x10000 ? 2 : 1;
    }
    return units;
}

Range utf16ComposedRange(std::string_view s, Range range) {
    std::size_t total = 0, pos = 0;
    std::size_t start = range.location;
    // Saturates where the sum would wrap, so a huge length means up to the end of the text.
    std::size_t end = range.length > static_cast<std::size_t>(-1) - range.location ? static_cast<std::size_t>(-1)
                                                                                   : range.location + range.length;
    std::size_t newStart = std::string_view::npos, newEnd = std::string_view::npos;
    while (pos < s.size()) {
        std::size_t width = decodeUtf8(s, pos) >= 0x10000 ? 2 : 1;
        // Boundaries inside this character move outwards.
        if (newStart == std::string_view::npos && start < total + width) newStart = total;
        // The end takes the first boundary at or after it. In "a", U+1F600, "b" the range {2, 1}
        // becomes {1, 2}, and so does the empty {2, 0}.
        if (newEnd == std::string_view::npos && end <= total) newEnd = total;
        total += width;
    }
    // Still unset means at or past the end: {10, 5} on four units gives {4, 0}.
    if (newStart == std::string_view::npos) newStart = total;
    if (newEnd == std::string_view::npos) newEnd = total;
    if (newEnd < newStart) newEnd = newStart;
    return {newStart, newEnd - newStart};
}

std::string utf16Substring(std::string_view s, Range range) {
    Range r = utf16ComposedRange(s, range);
    // Both ends are character boundaries by now, so neither offset moves again. The bytes are
    // copied as they stand, ill-formed ones included.
    std::size_t from = utf8OffsetOfUtf16Index(s, r.location);
    std::size_t to = utf8OffsetOfUtf16Index(s, r.location + r.length);
    return std::string(s.substr(from, to - from));
}

std::string utf16Prefix(std::string_view s, std::size_t maxUnits) {
    return std::string(s.substr(0, utf8OffsetOfUtf16Index(s, maxUnits)));
}

char16_t utf16CharacterAt(std::string_view s, std::size_t index) {
    std::size_t units = 0, pos = 0;
    while (pos < s.size()) {
        char32_t cp = decodeUtf8(s, pos);
        if (cp >= 0x10000) {
            // U+1F600 less 0x10000 is 0xF600: its top ten bits give 0xD83D, its low ten 0xDE00.
            if (index == units) return static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
            if (index == units + 1) return static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
            units += 2;
        } else {
            if (index == units) return static_cast<char16_t>(cp);
            units += 1;
        }
    }
    return 0;
}

// A result of 0 doesn't prove equal bytes: two different ill-formed bytes both read as U+FFFD.
int compareUtf16(std::string_view a, std::string_view b) {
    std::size_t n = a.size() < b.size() ? a.size() : b.size();
    std::size_t i = 0;
    // Equal leading bytes compare equal whatever they encode.
    while (i < n && a[i] == b[i])
        ++i;
    if (i == n) return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
    // Back to the start of the character that holds the first difference.
    while (i > 0 &&
           (isContinuation(static_cast<unsigned char>(a[i])) || isContinuation(static_cast<unsigned char>(b[i]))))
        --i;
    // One start serves both, as the bytes before it are equal. C3 A9 and C3 A8 differ at byte 1,
    // step back to 0 and compare as U+00E9 and U+00E8.
    std::size_t j = i;
    while (i < a.size() && j < b.size()) {
        std::uint32_t x = utf16Weight(decodeUtf8(a, i));
        std::uint32_t y = utf16Weight(decodeUtf8(b, j));
        if (x != y) return x < y ? -1 : 1;
    }
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

int caseInsensitiveCompareUtf16(std::string_view a, std::string_view b) {
    icu::UnicodeString ua = icu::UnicodeString::fromUTF8(icu::StringPiece(a.data(), static_cast<int32_t>(a.size())));
    icu::UnicodeString ub = icu::UnicodeString::fromUTF8(icu::StringPiece(b.data(), static_cast<int32_t>(b.size())));
    // Full folding can change the length ("ß" becomes "ss"). Nothing is normalized, so a
    // precomposed accented letter and its decomposed form stay different.
    ua.foldCase();
    ub.foldCase();
    int8_t r = ua.compare(ub);
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

} // namespace pf
