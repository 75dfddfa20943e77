#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace jc {

// Results of checking one UTF-8 sequence.
inline constexpr int JCUTF8WellFormed = 0;
inline constexpr int JCUTF8RunsPastEnd = 1;
inline constexpr int JCUTF8IllFormed = 3;

inline constexpr uint32_t JCReplacementCharacter = 0xFFFD;

// Checks the UTF-8 sequence at `start` (input ends at `end`). Sets `next` past the bytes it consumed and
// `codePoint` to the decoded code point, or U+FFFD for a sequence that is ill formed or decodes to 0, a
// surrogate or a noncharacter.
int ConvertSingleCodePointInUTF8(const uint8_t* start, const uint8_t* end, const uint8_t** next, uint32_t* codePoint);

// True for code points that may not appear in decoded strings: 0, surrogates, U+FDD0..U+FDEF and any
// code point whose low 16 bits are FFFE or FFFF.
inline bool jk_isIllegalCodePoint(uint32_t c) {
    return c == 0 || (c >= 0xD800 && c <= 0xDFFF) || (c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFEu) == 0xFFFEu;
}

// Value hash of the decoder's cache. Strings of up to 16 bytes take one wide multiplication, longer ones one
// per 16 bytes, so that hashing keeps up with scanning and the cache probe waits little for it.
inline constexpr uint32_t JCHashInitial = 1402737925u; // 0x539C1505
inline constexpr uint64_t JCHashKey1 = 0xA0761D6478BD642Full;
inline constexpr uint64_t JCHashKey2 = 0xE7037ED1A0B428DBull;

// Both halves of the 128-bit product, folded.
inline uint64_t jk_hashMix(uint64_t a, uint64_t b) {
    const unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
    return static_cast<uint64_t>(product) ^ static_cast<uint64_t>(product >> 64);
}
inline uint32_t jk_hashFold(uint64_t h) {
    return static_cast<uint32_t>(h ^ (h >> 32));
}

inline uint32_t jk_hashBytes(const uint8_t* bytes, std::size_t length) {
    uint64_t seed = JCHashInitial ^ (static_cast<uint64_t>(length) * JCHashKey2);
    uint64_t a = 0, b = 0;
    if (length <= 16) {
        if (length >= 8) {
            std::memcpy(&a, bytes, 8);
            std::memcpy(&b, bytes + length - 8, 8);
        } else if (length >= 4) {
            uint32_t first, final;
            std::memcpy(&first, bytes, 4);
            std::memcpy(&final, bytes + length - 4, 4);
            a = first;
            b = final;
        } else if (length != 0) {
            a = (static_cast<uint64_t>(bytes[0]) << 16) | (static_cast<uint64_t>(bytes[length / 2]) << 8) |
                bytes[length - 1];
        }
    } else {
        std::size_t left = length;
        for (; left > 16; bytes += 16, left -= 16) {
            uint64_t x, y;
            std::memcpy(&x, bytes, 8);
            std::memcpy(&y, bytes + 8, 8);
            seed = jk_hashMix(x ^ JCHashKey1, y ^ seed);
        }
        // The last sixteen bytes, overlapping the block before when the length is not a multiple of sixteen.
        std::memcpy(&a, bytes + left - 16, 8);
        std::memcpy(&b, bytes + left - 8, 8);
    }
    return jk_hashFold(jk_hashMix(a ^ JCHashKey1, b ^ seed));
}

// Value hash of a number: its value type and its 8 bytes.
inline uint32_t jk_numberHash(uint32_t type, uint64_t bits) {
    return jk_hashFold(jk_hashMix(bits ^ JCHashKey1, (JCHashInitial + type) ^ JCHashKey2));
}

// The bytes a JSON string cannot hold as they are: control bytes, quotation marks and backslashes, with
// `slash` slashes too, and with `high` the bytes from 0x80 up (those of multi-byte sequences).
//
// Eight bytes (read little-endian): the high bit of each such byte. Bytes after the first one may be marked
// falsely; the lowest mark is always exact.
inline uint64_t jk_specialBytes8(uint64_t word, bool high, bool slash) {
    constexpr uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
    auto zeroByte = [](uint64_t v) { return (v - ones) & ~v & highs; };
    uint64_t special = high ? ((word - ones * 0x20) | word) & highs // below 0x20, or 0x80 and above
                            : (word - ones * 0x20) & ~word & highs; // below 0x20
    special |= zeroByte(word ^ (ones * '"')) | zeroByte(word ^ (ones * '\\'));
    if (slash) special |= zeroByte(word ^ (ones * '/'));
    return special;
}

#if defined(__SSE2__)
// Sixteen bytes: a bit for each such byte, the first byte in the lowest bit.
inline unsigned jk_specialBytes16(const uint8_t* p, bool high, bool slash) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i special =
        _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('"')), _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\\')));
    // Compared as signed bytes, everything from 0x80 up is below 0x20 too.
    special =
        _mm_or_si128(special, high ? _mm_cmplt_epi8(bytes, _mm_set1_epi8(0x20))
                                   : _mm_cmpeq_epi8(_mm_max_epu8(bytes, _mm_set1_epi8(0x1F)), _mm_set1_epi8(0x1F)));
    if (slash) special = _mm_or_si128(special, _mm_cmpeq_epi8(bytes, _mm_set1_epi8('/')));
    return static_cast<unsigned>(_mm_movemask_epi8(special));
}
#endif

// A byte a string holds as it is: printable ASCII other than the quotation mark and the backslash.
inline bool jk_isPlainStringByte(uint8_t c) {
    return c >= 0x20 && c < 0x80 && c != '"' && c != '\\';
}

// Moves past the bytes a JSON string holds as they are: plain ASCII, and the two- and three-byte sequences
// that are well formed and cannot be a surrogate, a noncharacter or zero. Stops at any other byte, or at `end`.
inline const uint8_t* jk_skipPlainStringBytes(const uint8_t* p, const uint8_t* end) {
    for (;;) {
#if defined(__SSE2__)
        if (end - p >= 16) {
            const unsigned mask = jk_specialBytes16(p, true, false);
            if (mask == 0) {
                p += 16;
                continue;
            }
            p += __builtin_ctz(mask);
        } else
#endif
            if (end - p >= 8) {
            uint64_t word;
            std::memcpy(&word, p, 8);
            const uint64_t special = jk_specialBytes8(word, true, false);
            if (special == 0) {
                p += 8;
                continue;
            }
            p += __builtin_ctzll(special) >> 3;
        } else {
            while (p < end && jk_isPlainStringByte(*p))
                p++;
            if (p >= end) return p;
        }
        const uint8_t c = *p;
        if (c >= 0xC2 && c <= 0xDF && end - p >= 2 && (p[1] & 0xC0) == 0x80) {
            p += 2;
            continue;
        }
        if (c >= 0xE1 && c <= 0xEC && end - p >= 3 && (p[1] & 0xC0) == 0x80 && (p[2] & 0xC0) == 0x80) {
            p += 3;
            continue;
        }
        return p;
    }
}

// Length of the well-formed UTF-8 sequence at p (surrogates excluded, noncharacters allowed), 0 when ill
// formed or cut short by `end`.
inline std::size_t jk_utf8SequenceLength(const uint8_t* p, const uint8_t* end) {
    const uint8_t lead = p[0];
    std::size_t n;
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        n = 2;
    else if (lead >= 0xE0 && lead <= 0xEF)
        n = 3;
    else if (lead >= 0xF0 && lead <= 0xF4)
        n = 4;
    else
        return 0;
    if (static_cast<std::size_t>(end - p) < n) return 0;
    for (std::size_t i = 1; i < n; i++)
        if ((p[i] & 0xC0) != 0x80) return 0;
    const uint8_t second = p[1];
    if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F) || (lead == 0xF0 && second < 0x90) ||
        (lead == 0xF4 && second > 0x8F))
        return 0;
    return n;
}

// True when the bytes are well-formed UTF-8 text.
bool jk_isValidUTF8(std::string_view bytes);
// The text with every ill-formed sequence replaced by U+FFFD.
std::string jk_wellFormedUTF8(std::string_view bytes);

// Writes the code point as 1 to 4 UTF-8 bytes and returns their count.
inline int jk_encodeUTF8(uint32_t c, uint8_t* out) {
    if (c < 0x80) {
        out[0] = static_cast<uint8_t>(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = static_cast<uint8_t>(0xC0 | (c >> 6));
        out[1] = static_cast<uint8_t>(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        out[0] = static_cast<uint8_t>(0xE0 | (c >> 12));
        out[1] = static_cast<uint8_t>(0x80 | ((c >> 6) & 0x3F));
        out[2] = static_cast<uint8_t>(0x80 | (c & 0x3F));
        return 3;
    }
    out[0] = static_cast<uint8_t>(0xF0 | (c >> 18));
    out[1] = static_cast<uint8_t>(0x80 | ((c >> 12) & 0x3F));
    out[2] = static_cast<uint8_t>(0x80 | ((c >> 6) & 0x3F));
    out[3] = static_cast<uint8_t>(0x80 | (c & 0x3F));
    return 4;
}

} // namespace jc
