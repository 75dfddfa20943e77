/*
 * Converts bytes to Base64 text and back through one pair of raw routines shared by both
 * alphabets. The public entry points choose an alphabet or decode table and a padding rule, the
 * buffer-level overloads allocate the output and trim it to the count returned, and the raw
 * routines do the bit work. A raw count of 0 means failure and becomes an absent result on the way
 * out. The decode tables are built on first use and stay unchanged afterwards.
 */
#include "widgets/util/ZRBase64.h"

#include <array>

namespace {

constexpr char kStandard[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kWebSafe[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
// Must lie outside 0 to 63, the values a valid character can have.
constexpr std::uint8_t kInvalid = 99;
constexpr char kPad = '=';

using Table = std::array<std::uint8_t, 256>;

Table makeTable(const char* charset) {
    Table t{};
    t.fill(kInvalid);
    // The cast keeps the index non-negative where char is signed. Characters outside the alphabet,
    // the pad included, keep kInvalid, so the decoder has to handle padding and whitespace before
    // its lookup.
    for (std::uint8_t i = 0; i < 64; ++i)
        t[static_cast<unsigned char>(charset[i])] = i;
    return t;
}

const Table& standardTable() {
    // A function-local static is initialized once even when threads race to it, and the pointer
    // handed out by standardDecodeTable stays valid from then on.
    static const Table t = makeTable(kStandard);
    return t;
}

const Table& webSafeTable() {
    static const Table t = makeTable(kWebSafe);
    return t;
}

bool isSpace(unsigned char c) {
    // The values 160 and 255 matter for raw byte input only, because the string decoders refuse
    // every byte from 0x80 up before decoding.
    return c == 9 || c == 10 || c == 11 || c == 12 || c == 13 || c == 32 || c == 160 || c == 255;
}

std::optional<std::string> toText(const std::optional<ZRBase64::Bytes>& bytes) {
    if (!bytes) return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

bool isAscii(std::string_view text) {
    for (unsigned char c : text)
        if (c >= 0x80) return false;
    return true;
}

} // namespace

const char* ZRBase64::standardCharset() {
    return kStandard;
}
const char* ZRBase64::webSafeCharset() {
    return kWebSafe;
}
const std::uint8_t* ZRBase64::standardDecodeTable() {
    return standardTable().data();
}
const std::uint8_t* ZRBase64::webSafeDecodeTable() {
    return webSafeTable().data();
}

std::size_t ZRBase64::encodedLength(std::size_t length, bool padded) {
    // Rounds 8 * length / 6 up: 1 byte takes 2 characters, 2 take 3, 3 take 4 and 20 take 27.
    // Padding then rounds up to a multiple of four, so 20 bytes take 28.
    std::size_t n = (8 * length + 5) / 6;
    if (padded) n = (n + 3) / 4 * 4;
    return n;
}

std::size_t ZRBase64::baseEncode(const std::uint8_t* src, std::size_t srcLen, char* destBytes, std::size_t destLen,
                                 const char* charset, bool padded) {
    // The capacity is checked once for the whole output, which is why the writes below need no
    // checks of their own. No terminating zero is written or counted.
    if (!src || !destBytes || srcLen == 0 || destLen == 0 || destLen < encodedLength(srcLen, padded)) return 0;
    std::size_t o = 0;
    std::size_t i = 0;
    // Three bytes become four 6-bit indexes: 77, 97, 110 ("Man") give 19, 22, 5, 46, which is
    // "TWFu".
    for (; i + 3 <= srcLen; i += 3) {
        const std::uint8_t b0 = src[i], b1 = src[i + 1], b2 = src[i + 2];
        destBytes[o++] = charset[b0 >> 2];
        destBytes[o++] = charset[((b0 & 3) << 4) | (b1 >> 4)];
        destBytes[o++] = charset[((b1 & 15) << 2) | (b2 >> 6)];
        destBytes[o++] = charset[b2 & 63];
    }
    const std::size_t left = srcLen - i;
    // Two bytes left fill three characters, the last one with two zero bits at its end: "Ma" gives
    // "TWE", or "TWE=" when padded.
    if (left == 2) {
        const std::uint8_t b0 = src[i], b1 = src[i + 1];
        destBytes[o++] = charset[b0 >> 2];
        destBytes[o++] = charset[((b0 & 3) << 4) | (b1 >> 4)];
        destBytes[o++] = charset[(b1 & 15) << 2];
        if (padded) destBytes[o++] = kPad;
    } else if (left == 1) {
        const std::uint8_t b0 = src[i];
        destBytes[o++] = charset[b0 >> 2];
        destBytes[o++] = charset[(b0 & 3) << 4];
        if (padded) {
            destBytes[o++] = kPad;
            destBytes[o++] = kPad;
        }
    }
    return o;
}

std::size_t ZRBase64::baseDecode(const char* src, std::size_t srcLen, std::uint8_t* out, std::size_t destLen,
                                 const std::uint8_t* table, bool requirePadding) {
    if (!src || !out || srcLen == 0 || destLen == 0) return 0;
    // s counts the characters already taken in the current group of four, and i is the output byte
    // being filled. Up to i the bytes are complete; out[i] may hold the upper bits of an
    // unfinished one.
    int s = 0;
    std::size_t i = 0;
    std::size_t p = 0;
    bool sawPad = false;
    // A zero byte ends the input early, as the end of a C string would.
    for (; p < srcLen && src[p] != '\0'; ++p) {
        const auto c = static_cast<unsigned char>(src[p]);
        if (isSpace(c)) continue;
        if (c == static_cast<unsigned char>(kPad)) {
            sawPad = true;
            // The break skips the loop's own increment, so this steps past the pad before the
            // scans below go on from p.
            ++p;
            break;
        }
        const std::uint8_t v = table[c];
        if (v == kInvalid) return 0;
        switch (s) {
        case 0:
            if (i >= destLen) return 0;
            out[i] = static_cast<std::uint8_t>(v << 2);
            s = 1;
            break;
        case 1:
            // Two slots are needed here, because the low bits of this character open the next
            // byte. The output thus needs room for a started byte even if it never counts.
            if (i + 1 >= destLen) return 0;
            out[i] |= static_cast<std::uint8_t>(v >> 4);
            out[i + 1] = static_cast<std::uint8_t>((v & 15) << 4);
            ++i;
            s = 2;
            break;
        case 2:
            if (i + 1 >= destLen) return 0;
            out[i] |= static_cast<std::uint8_t>(v >> 2);
            out[i + 1] = static_cast<std::uint8_t>((v & 3) << 6);
            ++i;
            s = 3;
            break;
        default:
            if (i >= destLen) return 0;
            out[i] |= v;
            ++i;
            s = 0;
            break;
        }
    }
    if (sawPad) {
        // A pad is legal only after two or three characters of a group. With none there is nothing
        // to complete, and one carries just 6 bits, less than a byte.
        if (s == 0 || s == 1) return 0;
        if (s == 2) {
            // A second pad must follow, with only whitespace between.
            bool second = false;
            for (; p < srcLen && src[p] != '\0'; ++p) {
                const auto c = static_cast<unsigned char>(src[p]);
                if (isSpace(c)) continue;
                if (c == static_cast<unsigned char>(kPad)) {
                    second = true;
                    ++p;
                    break;
                }
                return 0;
            }
            if (!second) return 0;
        }
        // After the padding only whitespace may follow, so two joined encodings are refused.
        for (; p < srcLen && src[p] != '\0'; ++p)
            if (!isSpace(static_cast<unsigned char>(src[p]))) return 0;
    } else if (requirePadding ? s != 0 : s == 1) {
        return 0;
    }
    // The unused bits of a final partial group must be zero, so "TQ" decodes to "M" but "TR",
    // which leaves 16 in out[1], is refused. After a complete group out[i] was never written, so
    // callers of the raw routine must pass a zero-filled buffer whenever it has room to spare.
    if (i < destLen && out[i] != 0) return 0;
    return i;
}

std::optional<ZRBase64::Bytes> ZRBase64::baseEncode(const void* bytes, std::size_t length, const char* charset,
                                                    bool padded) {
    if (!bytes || length == 0) return std::nullopt;
    Bytes out(encodedLength(length, padded));
    const std::size_t n = baseEncode(static_cast<const std::uint8_t*>(bytes), length,
                                     reinterpret_cast<char*>(out.data()), out.size(), charset, padded);
    if (n == 0) return std::nullopt;
    out.resize(n);
    return out;
}

std::optional<ZRBase64::Bytes> ZRBase64::baseDecode(const void* bytes, std::size_t length, const std::uint8_t* table,
                                                    bool requirePadding) {
    if (!bytes || length == 0) return std::nullopt;
    // Three bytes for every started group of four characters. That is enough for the extra slot of
    // a partial group: "TQ" gets 3 bytes, uses 2 while decoding and returns 1. The zero fill is
    // required by the leftover-bit check in the raw routine.
    Bytes out((length + 3) / 4 * 3, 0);
    const std::size_t n =
        baseDecode(static_cast<const char*>(bytes), length, out.data(), out.size(), table, requirePadding);
    if (n == 0) return std::nullopt;
    // Whitespace, padding and partial groups make the real count smaller than the estimate, so the
    // surplus is cut off here.
    out.resize(n);
    return out;
}

std::optional<ZRBase64::Bytes> ZRBase64::encodeData(const Bytes& data) {
    // The standard encoders always pad, matching the standard decoders, which insist on complete
    // padding.
    return baseEncode(data.data(), data.size(), kStandard, true);
}
std::optional<ZRBase64::Bytes> ZRBase64::encodeBytes(const void* bytes, std::size_t length) {
    return baseEncode(bytes, length, kStandard, true);
}
std::optional<std::string> ZRBase64::stringByEncodingData(const Bytes& data) {
    return toText(encodeData(data));
}
std::optional<std::string> ZRBase64::stringByEncodingBytes(const void* bytes, std::size_t length) {
    return toText(encodeBytes(bytes, length));
}
std::optional<ZRBase64::Bytes> ZRBase64::decodeData(const Bytes& data) {
    return baseDecode(data.data(), data.size(), standardDecodeTable(), true);
}
std::optional<ZRBase64::Bytes> ZRBase64::decodeBytes(const void* bytes, std::size_t length) {
    return baseDecode(bytes, length, standardDecodeTable(), true);
}
std::optional<ZRBase64::Bytes> ZRBase64::decodeString(std::string_view text) {
    // Refused up front, as the decoder would otherwise skip bytes 160 and 255 as whitespace.
    if (!isAscii(text)) return std::nullopt;
    return baseDecode(text.data(), text.size(), standardDecodeTable(), true);
}

std::optional<ZRBase64::Bytes> ZRBase64::webSafeEncodeData(const Bytes& data, bool padded) {
    return baseEncode(data.data(), data.size(), kWebSafe, padded);
}
std::optional<ZRBase64::Bytes> ZRBase64::webSafeEncodeBytes(const void* bytes, std::size_t length, bool padded) {
    return baseEncode(bytes, length, kWebSafe, padded);
}
std::optional<std::string> ZRBase64::stringByWebSafeEncodingData(const Bytes& data, bool padded) {
    return toText(webSafeEncodeData(data, padded));
}
std::optional<std::string> ZRBase64::stringByWebSafeEncodingBytes(const void* bytes, std::size_t length, bool padded) {
    return toText(webSafeEncodeBytes(bytes, length, padded));
}
std::optional<ZRBase64::Bytes> ZRBase64::webSafeDecodeData(const Bytes& data) {
    // Padding is optional in the web-safe decoders, but once a pad appears it must be complete:
    // "TQ" and "TQ==" both decode, "TQ=" does not.
    return baseDecode(data.data(), data.size(), webSafeDecodeTable(), false);
}
std::optional<ZRBase64::Bytes> ZRBase64::webSafeDecodeBytes(const void* bytes, std::size_t length) {
    return baseDecode(bytes, length, webSafeDecodeTable(), false);
}
std::optional<ZRBase64::Bytes> ZRBase64::webSafeDecodeString(std::string_view text) {
    if (!isAscii(text)) return std::nullopt;
    return baseDecode(text.data(), text.size(), webSafeDecodeTable(), false);
}
