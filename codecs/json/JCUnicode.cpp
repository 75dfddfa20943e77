/*
 * Decodes single UTF-8 sequences, and checks or repairs whole texts. ConvertSingleCodePointInUTF8
 * also refuses 0 and noncharacters, while the two text functions step with jk_utf8SequenceLength,
 * which accepts them. A text that passes jk_isValidUTF8 can therefore still hold code points the
 * string scanner rejects.
 */
#include "codecs/json/JCUnicode.h"

#include <bit>

namespace jc {

int ConvertSingleCodePointInUTF8(const uint8_t* start, const uint8_t* end, const uint8_t** next, uint32_t* codePoint) {
    const uint8_t lead = start[0];
    if (lead < 0x80) {
        *next = start + 1;
        *codePoint = lead == 0 ? JCReplacementCharacter : lead;
        return lead == 0 ? JCUTF8IllFormed : JCUTF8WellFormed;
    }
    // 1 plus the run of 1 bits after the top bit; 0xFF (eight 1 bits) declares 33.
    const std::ptrdiff_t declared = lead == 0xFF ? 33 : 1 + std::countl_one(static_cast<uint8_t>(lead << 1));
    const std::ptrdiff_t available = end - start;

    // The length test must come before the loop below, which reads declared bytes. C0 and C1 could
    // only start overlong forms.
    bool wellFormed = declared <= 4 && declared <= available && lead >= 0xC2 && lead <= 0xF4;
    if (wellFormed) {
        for (std::ptrdiff_t i = 1; i < declared; i++) {
            if ((start[i] & 0xC0) != 0x80) {
                wellFormed = false;
                break;
            }
        }
    }
    if (wellFormed && declared >= 3) {
        const uint8_t second = start[1];
        // In order: overlong three-byte forms, surrogates, overlong four-byte forms, and values
        // above U+10FFFF.
        if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F) || (lead == 0xF0 && second < 0x90) ||
            (lead == 0xF4 && second > 0x8F))
            wellFormed = false;
    }
    if (wellFormed) {
        uint32_t c;
        switch (declared) {
        case 2:
            c = ((lead & 0x1Fu) << 6) | (start[1] & 0x3Fu);
            break;
        case 3:
            c = ((lead & 0x0Fu) << 12) | ((start[1] & 0x3Fu) << 6) | (start[2] & 0x3Fu);
            break;
        default:
            c = ((lead & 0x07u) << 18) | ((start[1] & 0x3Fu) << 12) | ((start[2] & 0x3Fu) << 6) | (start[3] & 0x3Fu);
            break;
        }
        *next = start + declared;
        // Zero and surrogates are ruled out by now, so this catches noncharacters, such as EF BF
        // BE for U+FFFE.
        if (jk_isIllegalCodePoint(c)) {
            *codePoint = JCReplacementCharacter;
            return JCUTF8IllFormed;
        }
        *codePoint = c;
        return JCUTF8WellFormed;
    }

    // Ill formed: the lead byte and the continuation bytes that follow it, up to the declared length.
    const uint8_t* p = start + 1;
    const uint8_t* limit = declared < available ? start + declared : end;
    while (p < limit && (*p & 0xC0) == 0x80)
        p++;
    *next = p;
    *codePoint = JCReplacementCharacter;
    // Running past the end takes precedence: a four-byte lead with three bytes left gives that
    // result whatever follows it.
    return declared > available ? JCUTF8RunsPastEnd : JCUTF8IllFormed;
}

bool jk_isValidUTF8(std::string_view bytes) {
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
    const uint8_t* const end = p + bytes.size();
    while (p < end) {
        if (*p < 0x80) {
            p++;
            continue;
        }
        std::size_t n = jk_utf8SequenceLength(p, end);
        if (n == 0) return false;
        p += n;
    }
    return true;
}

std::string jk_wellFormedUTF8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
    const uint8_t* const end = p + bytes.size();
    while (p < end) {
        std::size_t n = jk_utf8SequenceLength(p, end);
        if (n == 0) {
            // Advances one byte per replacement, so E2 82 before a letter becomes two U+FFFD,
            // where ConvertSingleCodePointInUTF8 would consume both bytes at once.
            out += "\xEF\xBF\xBD";
            p++;
        } else {
            out.append(reinterpret_cast<const char*>(p), n);
            p += n;
        }
    }
    return out;
}

} // namespace jc
