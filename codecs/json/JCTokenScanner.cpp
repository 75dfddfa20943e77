// Scanners of the decoder's string and number tokens.

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "codecs/json/JCParseState.h"
#include "codecs/json/JCUnicode.h"
#include "platform/foundation/Format.h"

namespace jc {

namespace {

// Spare room asked for at each resize, on top of the bytes already written. It has to stay above
// the 24 bytes that the decoding loop of jk_parse_string wants free, or that loop would resize
// again without moving on.
constexpr uint32_t kTokenBufferGrowth = 1024;

// The byte each one-letter escape stands for ('u' marks the \u escape), and the value of each hexadecimal
// digit; 0 and -1 for the rest.
struct EscapeTables {
    // 0 can mark an invalid letter because no one-letter escape stands for the zero byte.
    uint8_t escape[256];
    int8_t hex[256];
    constexpr EscapeTables() : escape(), hex() {
        escape[static_cast<uint8_t>('"')] = 0x22;
        escape[static_cast<uint8_t>('\\')] = 0x5C;
        escape[static_cast<uint8_t>('/')] = 0x2F;
        escape[static_cast<uint8_t>('b')] = 0x08;
        escape[static_cast<uint8_t>('f')] = 0x0C;
        escape[static_cast<uint8_t>('n')] = 0x0A;
        escape[static_cast<uint8_t>('r')] = 0x0D;
        escape[static_cast<uint8_t>('t')] = 0x09;
        escape[static_cast<uint8_t>('u')] = 'u';
        // The member starts out zeroed, and 0 is a real digit value, so every entry needs -1
        // before the digit ranges are filled in.
        for (int c = 0; c < 256; c++)
            hex[c] = -1;
        for (int c = '0'; c <= '9'; c++)
            hex[c] = static_cast<int8_t>(c - '0');
        for (int c = 'a'; c <= 'f'; c++)
            hex[c] = static_cast<int8_t>(c - 'a' + 10);
        for (int c = 'A'; c <= 'F'; c++)
            hex[c] = static_cast<int8_t>(c - 'A' + 10);
    }
};
constexpr EscapeTables kEscapes;

inline int hexValue(uint8_t c) {
    return kEscapes.hex[c];
}

// Outcome of reading the four digits of a \u escape.
enum class HexResult { Ok, EndOfInput, BadDigit };

// Four hexadecimal digits at p.
inline bool hex4(const uint8_t* p, uint32_t& value) {
    int a = hexValue(p[0]), b = hexValue(p[1]), c = hexValue(p[2]), d = hexValue(p[3]);
    // Digits are 0 to 15 and a bad one is -1, so the combined value is negative exactly when at
    // least one digit is bad. One test then covers all four, and value stays untouched on failure.
    if ((a | b | c | d) < 0) return false;
    value = static_cast<uint32_t>((a << 12) | (b << 8) | (c << 4) | d);
    return true;
}

HexResult readHex4Slow(JCParseState& s, const uint8_t*& p, const uint8_t* end, uint32_t& value);

// Fast path for four good digits in the input. Otherwise p has not moved, and the slow version
// reads the same digits again to find out which one is bad or whether the input ended.
inline HexResult readHex4(JCParseState& s, const uint8_t*& p, const uint8_t* end, uint32_t& value) {
    if (end - p >= 4 && hex4(p, value)) {
        p += 4;
        return HexResult::Ok;
    }
    return readHex4Slow(s, p, end, value);
}

HexResult readHex4Slow(JCParseState& s, const uint8_t*& p, const uint8_t* end, uint32_t& value) {
    value = 0;
    for (int i = 0; i < 4; i++) {
        if (p >= end) return HexResult::EndOfInput;
        int digit = hexValue(*p);
        if (digit < 0) {
            s.atIndex = static_cast<uint32_t>(p - s.inputPtr);
            jk_error(s, pf::stringWithFormat("Unexpected character found in \\u Unicode escape sequence.  Found "
                                             "'%c', expected [0-9a-fA-F].",
                                             static_cast<char>(*p)));
            return HexResult::BadDigit;
        }
        value = (value << 4) | static_cast<uint32_t>(digit);
        p++;
    }
    return HexResult::Ok;
}

// The text in what must hold %@ and then %ld, filled with the source file and the line. The
// position is left to the caller.
void internalError(JCParseState& s, const char* what, int line) {
    jk_error(s, pf::stringWithFormat(what, JCSourceFile, static_cast<long>(line)));
}

// Fails a string at the given position with a message (none for an unterminated string).
bool failString(JCParseState& s, const uint8_t* at, const char* message) {
    // The position is set even without a message, so an unterminated string is told by the false
    // result and an atIndex at the end of the input.
    s.atIndex = static_cast<uint32_t>(at - s.inputPtr);
    if (message != nullptr) jk_error(s, message);
    return false;
}

} // namespace

// Expects atIndex on the opening quotation mark, which is not checked. The first loop only looks;
// the second decodes, starting at the byte that stopped the first. On success atIndex is just past
// the closing mark. The value then points into the input or into the token buffer, where the next
// string that needs decoding overwrites it. It has no terminating zero, so readers must use the
// length.
bool jk_parse_string(JCParseState& s) {
    const uint8_t* const start = s.inputPtr + s.atIndex; // the opening quotation mark
    const uint8_t* const end = s.inputPtr + s.inputLength;
    const uint8_t* p = start + 1;

    // Fast scan: no escapes and well-formed UTF-8 leave the value in the input, uncopied.
    for (;;) {
        p = jk_skipPlainStringBytes(p, end);
        if (p >= end) return failString(s, end, nullptr);
        const uint8_t c = *p;
        if (c == '"') {
            // The value leaves out both quotation marks and the token includes them: "ab" in
            // quotes gives a value length of 2 and a token length of 4.
            s.token.value.ptr = start + 1;
            s.token.value.length = static_cast<uint32_t>(p - start - 1);
            s.token.value.type = JCValueTypeString;
            // Hashes the content as decoded, as the buffer path does, so a string gets the same
            // hash whether it was written plainly or with escapes.
            s.token.value.hash = jk_hashBytes(start + 1, s.token.value.length);
            s.token.tokenPtr = start;
            s.token.tokenLength = static_cast<uint32_t>(p + 1 - start);
            s.token.type = JCTokenTypeString;
            s.atIndex = static_cast<uint32_t>(p + 1 - s.inputPtr);
            return true;
        }
        if (c < 0x20) {
            s.atIndex = static_cast<uint32_t>(p - s.inputPtr);
            jk_error(s, pf::stringWithFormat("Invalid character < 0x20 found in string: 0x%2.2x.", c));
            return false;
        }
        if (c == '\\') break;
        const uint8_t* next = nullptr;
        uint32_t codePoint = 0;
        // Sequences the skip above does not vouch for get the full check. A bad one is not
        // reported here: the decoding loop meets it again at the same p and either fails or
        // replaces it.
        if (ConvertSingleCodePointInUTF8(p, end, &next, &codePoint) != JCUTF8WellFormed) break;
        p = next;
    }

    // Decoding scan into the token buffer.
    JCManagedBuffer& buffer = s.token.tokenBuffer;
    const bool replace = (s.parseOptionFlags & JCParseOptionReplaceBadUnicode) != 0;
    // The bytes before p are known to be good and are copied in one go. For ab\n in quotes, p is
    // at the backslash, written is 2, and decoding goes on from there.
    std::size_t written = static_cast<std::size_t>(p - start - 1);
    if (buffer.length < written + 16 && !jk_managedBuffer_resize(buffer, written + kTokenBufferGrowth)) {
        internalError(s, "Internal error: Unable to resize temporary buffer. %@ line #%ld", __LINE__);
        return false;
    }
    if (written != 0) std::memcpy(buffer.ptr, start + 1, written);

    // Writes up to 4 bytes without checking for room, relying on the space the copying loop
    // leaves.
    auto emit = [&](uint32_t codePoint) {
        written += static_cast<std::size_t>(jk_encodeUTF8(codePoint, buffer.ptr + written));
    };

    for (;;) {
        // A run of bytes copied as they are, eight at a time: each word is written whole and the position moves
        // past its plain bytes.
        for (;;) {
            // Keeps the unchecked writes below within the buffer. From 24 free bytes, a partial
            // word uses at most 7, and the tail loop stops at 16, so at least 16 remain for the at
            // most 4 bytes that one pass of the outer loop adds before coming back here.
            if (buffer.length - written < 24 && !jk_managedBuffer_resize(buffer, written + kTokenBufferGrowth)) {
                s.atIndex = static_cast<uint32_t>(p - s.inputPtr);
                internalError(s, "Internal error: Unable to resize temporary buffer. %@ line #%ld", __LINE__);
                return false;
            }
            // With fewer than 8 bytes left, a word load would read past the input, so the tail
            // goes byte by byte.
            if (end - p < 8) {
                while (p < end && jk_isPlainStringByte(*p) && buffer.length - written > 16)
                    buffer.ptr[written++] = *p++;
                if (p < end && jk_isPlainStringByte(*p)) continue; // out of room: grow and go on
                break;
            }
            uint64_t word;
            std::memcpy(&word, p, 8);
            // Bytes after the first special one are copied too, but written does not count them,
            // so later output overwrites them.
            std::memcpy(buffer.ptr + written, &word, 8);
            const uint64_t special = jk_specialBytes8(word, true, false);
            if (special == 0) {
                p += 8;
                written += 8;
                continue;
            }
            // The lowest mark is the high bit of the first special byte. If that is bit 23, then
            // 23 >> 3 = 2 plain bytes come before it.
            const unsigned plain = static_cast<unsigned>(__builtin_ctzll(special)) >> 3;
            p += plain;
            written += plain;
            break;
        }
        if (p >= end) return failString(s, end, nullptr);
        const uint8_t lead = *p;
        // Two- and three-byte sequences that need no check beyond their shape.
        if (lead >= 0xC2 && lead <= 0xDF && end - p >= 2 && (p[1] & 0xC0) == 0x80) {
            buffer.ptr[written++] = *p++;
            buffer.ptr[written++] = *p++;
            continue;
        }
        // Leads E0, ED and EF are left out because their later bytes decide whether the sequence
        // is overlong, a surrogate or a noncharacter. They go through the full check further down.
        if (lead >= 0xE1 && lead <= 0xEC && end - p >= 3 && (p[1] & 0xC0) == 0x80 && (p[2] & 0xC0) == 0x80) {
            buffer.ptr[written++] = *p++;
            buffer.ptr[written++] = *p++;
            buffer.ptr[written++] = *p++;
            continue;
        }
        const uint8_t c = *p;
        // p stays on the closing mark, and the token length and the new position are computed from
        // it.
        if (c == '"') break;
        if (c < 0x20) {
            s.atIndex = static_cast<uint32_t>(p - s.inputPtr);
            jk_error(s, pf::stringWithFormat("Invalid character < 0x20 found in string: 0x%2.2x.", c));
            return false;
        }
        if (c >= 0x80) {
            const uint8_t* next = nullptr;
            uint32_t codePoint = 0;
            int result = ConvertSingleCodePointInUTF8(p, end, &next, &codePoint);
            // Fails even when replacement is on, unlike an ill-formed sequence.
            if (result == JCUTF8RunsPastEnd)
                return failString(s, p, "End of buffer reached while parsing UTF8 in \"\" string.");
            if (result == JCUTF8IllFormed) {
                if (!replace) return failString(s, p, "Illegal UTF8 sequence found in \"\" string.");
                // One replacement stands for the whole run that was consumed. F0 80 80 before a
                // closing mark gives a single U+FFFD, and the mark still ends the string.
                emit(JCReplacementCharacter);
            } else {
                for (const uint8_t* q = p; q < next; q++)
                    buffer.ptr[written++] = *q;
            }
            p = next;
            continue;
        }
        if (c != '\\') {
            buffer.ptr[written++] = c;
            p++;
            continue;
        }

        // Escape.
        const uint8_t* escape = p;
        p++;
        if (p >= end) return failString(s, end, nullptr);
        const uint8_t decoded = kEscapes.escape[*p];
        // The letter u has a nonzero entry, so it passes this test and is handled below.
        if (decoded == 0) return failString(s, p, "Invalid escape sequence found in \"\" string.");
        if (*p != 'u') {
            buffer.ptr[written++] = decoded;
            p++;
            continue;
        }

        p++;
        uint32_t u = 0;
        HexResult hex = readHex4(s, p, end, u);
        if (hex == HexResult::EndOfInput) return failString(s, end, nullptr);
        if (hex == HexResult::BadDigit) return false;

        uint32_t codePoint = u;
        if (u >= 0xD800 && u <= 0xDBFF) {
            if (p >= end) return failString(s, end, nullptr);
            const bool hasBackslash = *p == '\\';
            // p[1] is read next, so a backslash that is the last input byte has to be caught
            // first.
            if (hasBackslash && p + 1 >= end) return failString(s, end, nullptr);
            if (!hasBackslash || p[1] != 'u') {
                if (!replace)
                    return failString(s, escape,
                                      "Required a second \\u Unicode escape sequence following a surrogate \\u "
                                      "Unicode escape sequence.");
                emit(JCReplacementCharacter); // resumes at the byte that is not the second escape
                continue;
            }
            p += 2;
            uint32_t v = 0;
            hex = readHex4(s, p, end, v);
            if (hex == HexResult::EndOfInput) return failString(s, end, nullptr);
            if (hex == HexResult::BadDigit) return false;
            if (v >= 0xDC00 && v <= 0xDFFF) {
                // Each half carries 10 bits. D83D and DE00 give (0x3D << 10) + 0x200 + 0x10000 =
                // 0x1F600.
                codePoint = ((u - 0xD800) << 10) + (v - 0xDC00) + 0x10000;
            } else {
                if (!replace) return failString(s, escape, "Illegal \\u Unicode escape sequence.");
                // Both escapes have been consumed by now, so the pair yields one U+FFFD and the
                // second value is not written by itself.
                emit(JCReplacementCharacter);
                continue;
            }
        }
        if (jk_isIllegalCodePoint(codePoint)) {
            if (!replace) return failString(s, escape, "Illegal \\u Unicode escape sequence.");
            codePoint = JCReplacementCharacter;
        }
        emit(codePoint);
    }

    // Taken after the loop, so that it reflects the last resize.
    s.token.value.ptr = buffer.ptr;
    s.token.value.length = static_cast<uint32_t>(written);
    s.token.value.type = JCValueTypeString;
    s.token.value.hash = jk_hashBytes(buffer.ptr, written);
    s.token.tokenPtr = start;
    s.token.tokenLength = static_cast<uint32_t>(p + 1 - start);
    s.token.type = JCTokenTypeString;
    s.atIndex = static_cast<uint32_t>(p + 1 - s.inputPtr);
    return true;
}

namespace {

inline bool isDigit(uint8_t c) {
    return c >= '0' && c <= '9';
}

bool failNumber(JCParseState& s, const uint8_t* at) {
    s.atIndex = static_cast<uint32_t>(at - s.inputPtr);
    jk_error(s, "Invalid number.");
    return false;
}

// Reads the decimal digits [begin, end) as a value no larger than limit; false when they exceed it.
bool digitsWithin(const uint8_t* begin, const uint8_t* end, unsigned long long limit, unsigned long long* out) {
    unsigned long long v = 0;
    for (const uint8_t* q = begin; q < end; q++) {
        const unsigned digit = *q - '0';
        // Tests before multiplying, so v cannot wrap; limit must be at least 9. With ULLONG_MAX
        // and v = 1844674407370955161, a final digit 5 passes, while 6 lowers the bound to
        // 1844674407370955160 and fails.
        if (v > (limit - digit) / 10) return false;
        v = v * 10 + digit;
    }
    *out = v;
    return true;
}

// Reads 8 raw bytes. The type goes into the hash because bits alone are ambiguous: -1 as a long
// long and ULLONG_MAX share theirs.
inline uint32_t numberHash(uint32_t type, const void* bytes) {
    uint64_t bits;
    std::memcpy(&bits, bytes, sizeof bits);
    return jk_numberHash(type, bits);
}

} // namespace

// Checks the shape of the whole number first, then converts it. A fraction, an exponent or a plain
// -0 gives a double, other negative numbers a long long, and the rest an unsigned long long, even
// small ones. At least one byte must be left at atIndex, since it is read unchecked. On success
// atIndex is at the byte after the number.
bool jk_parse_number(JCParseState& s) {
    const uint8_t* const start = s.inputPtr + s.atIndex;
    const uint8_t* const end = s.inputPtr + s.inputLength;
    const uint8_t* p = start;
    bool negative = false;
    bool isDouble = false;

    if (*p == '-') {
        negative = true;
        p++;
    }
    if (p >= end || !isDigit(*p)) return failNumber(s, p);
    const uint8_t* const integerDigits = p;
    // A leading zero stands alone: for 012 the token is 0, and the scan stops at the 1.
    if (*p == '0') {
        p++;
    } else {
        while (p < end && isDigit(*p))
            p++;
    }
    const std::size_t integerCount = static_cast<std::size_t>(p - integerDigits);
    long exponent = 0;
    if (p < end && *p == '.') {
        isDouble = true;
        p++;
        if (p >= end || !isDigit(*p)) return failNumber(s, p);
        while (p < end && isDigit(*p))
            p++;
    }
    if (p < end && (*p == 'e' || *p == 'E')) {
        isDouble = true;
        p++;
        const bool negativeExponent = p < end && *p == '-';
        if (p < end && (*p == '+' || *p == '-')) p++;
        if (p >= end || !isDigit(*p)) return failNumber(s, p);
        while (p < end && isDigit(*p)) {
            // Stops growing at six digits, at most 999999, so a long exponent cannot overflow. The
            // value only feeds the huge-number test; the conversion reads the text itself.
            if (exponent < 100000) exponent = exponent * 10 + (*p - '0');
            p++;
        }
        if (negativeExponent) exponent = -exponent;
    }
    // A number must be followed by some byte.
    if (p >= end) return failNumber(s, p);

    const std::size_t length = static_cast<std::size_t>(p - start);
    const char* text = reinterpret_cast<const char*>(start);
    JCTokenValue& value = s.token.value;
    // An integer cannot hold negative zero, so -0 is converted as a double to keep its sign.
    if (isDouble || (negative && length == 2 && start[1] == '0')) {
        if (jk_isHugeNumber(integerCount, exponent)) s.readHugeNumber = true;
        double d = 0;
        // Takes an explicit end, which matters because the input has no terminator after the
        // number.
        auto result = std::from_chars(text, text + length, d);
        if (result.ec == std::errc::result_out_of_range) {
            // 0 from underflow, infinity from overflow. Subnormal values are representable and accepted.
            std::string token(text, length);
            // from_chars leaves d unchanged when out of range, so strtod tells the two cases
            // apart, on a terminated copy. 1e400 gives infinity, 1e-400 gives 0.
            double clamped = std::strtod(token.c_str(), nullptr);
            s.atIndex = static_cast<uint32_t>(start - s.inputPtr);
            jk_error(s, pf::stringWithFormat("The value '%s' could not be represented as a 'double' due to %s.", token,
                                             clamped == 0 ? "underflow" : "overflow"));
            return failNumber(s, start);
        }
        if (result.ec != std::errc() || result.ptr != text + length) {
            s.atIndex = static_cast<uint32_t>(start - s.inputPtr);
            jk_error(s, "The conversion function did not consume all of the number tokens characters.");
            return failNumber(s, start);
        }
        value.type = JCValueTypeDouble;
        value.number.doubleValue = d;
        value.hash = numberHash(JCValueTypeDouble, &value.number);
    } else if (negative) {
        // Magnitude up to 2^63.
        unsigned long long magnitude = 0;
        if (!digitsWithin(start + 1, p, static_cast<unsigned long long>(LLONG_MAX) + 1, &magnitude)) {
            s.atIndex = static_cast<uint32_t>(start - s.inputPtr);
            jk_error(s, pf::stringWithFormat("The value '%s' exceeded the minimum value that could be represented: "
                                             "%lld.",
                                             std::string(text, length), LLONG_MIN));
            return failNumber(s, start);
        }
        value.type = JCValueTypeLongLong;
        // Negated as unsigned, because 2^63 does not fit a long long before the sign is applied.
        // It comes out as LLONG_MIN, and 5 as -5.
        value.number.longLongValue = static_cast<long long>(0ULL - magnitude);
        value.hash = numberHash(JCValueTypeLongLong, &value.number);
    } else {
        unsigned long long v = 0;
        if (!digitsWithin(start, p, ULLONG_MAX, &v)) {
            s.atIndex = static_cast<uint32_t>(start - s.inputPtr);
            jk_error(s, pf::stringWithFormat("The value '%s' exceeded the maximum value that could be represented: "
                                             "%llu.",
                                             std::string(text, length), ULLONG_MAX));
            return failNumber(s, start);
        }
        value.type = JCValueTypeUnsignedLongLong;
        value.number.unsignedLongLongValue = v;
        value.hash = numberHash(JCValueTypeUnsignedLongLong, &value.number);
    }
    // Points into the token itself, so it holds only until the next number is stored there.
    value.ptr = reinterpret_cast<const uint8_t*>(&value.number);
    value.length = sizeof value.number;
    s.token.tokenPtr = start;
    s.token.tokenLength = static_cast<uint32_t>(length);
    s.token.type = JCTokenTypeNumber;
    s.atIndex = static_cast<uint32_t>(p - s.inputPtr);
    return true;
}

} // namespace jc
