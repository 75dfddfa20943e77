/*
 * Escapes bytes for URLs by looking them up in a 256-entry table, and turns escapes back into
 * bytes. The table is built at compile time and copied for a call, so the caller's extra sets
 * affect that call alone. Decoding has two stages: raw bytes first, then an optional UTF-8 check
 * of the result. Quoted part names follow a much smaller rule of their own.
 */
#include "platform/foundation/PercentEscaping.h"

#include <array>

#include "platform/foundation/Utf16.h"

namespace pf {
namespace {

// Bytes that stand in a URL as they are: letters, digits, the unreserved marks and the reserved characters.
constexpr std::array<bool, 256> legalInURL() {
    std::array<bool, 256> legal{};
    for (int c = 'a'; c <= 'z'; ++c)
        legal[c] = true;
    for (int c = 'A'; c <= 'Z'; ++c)
        legal[c] = true;
    for (int c = '0'; c <= '9'; ++c)
        legal[c] = true;
    for (char c : std::string_view("-._~!*'();:@&=+$,/?#[]"))
        legal[static_cast<unsigned char>(c)] = true;
    return legal;
}

constexpr std::array<bool, 256> kLegal = legalInURL();

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace

std::string percentEscape(std::string_view bytes, std::string_view alsoEscape, std::string_view leave) {
    static const char kHex[] = "0123456789ABCDEF";
    // Which bytes stay, for this call's sets: one look-up a byte.
    std::array<bool, 256> keep = kLegal;
    // The cast keeps bytes above 0x7f from becoming negative indices where char is signed.
    for (char c : alsoEscape)
        keep[static_cast<unsigned char>(c)] = false;
    // This has to run after the loop above, or a byte in both sets would be escaped.
    for (char c : leave)
        keep[static_cast<unsigned char>(c)] = true;
    // An escaped byte takes three characters instead of one: "a b" needs 3 + 2 = 5. With the exact
    // length known, the output is written in place.
    std::size_t length = bytes.size();
    for (char c : bytes)
        if (!keep[static_cast<unsigned char>(c)]) length += 2;
    std::string out(length, '\0');
    char* to = out.data();
    for (char c : bytes) {
        auto b = static_cast<unsigned char>(c);
        if (keep[b]) {
            *to++ = c;
        } else {
            *to++ = '%';
            *to++ = kHex[b >> 4];
            *to++ = kHex[b & 15];
        }
    }
    return out;
}

std::optional<std::string> percentUnescapeBytes(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // Two characters must follow the percent sign: in "%4" i + 2 equals the size 2, so the
        // text is refused.
        if (i + 2 >= text.size()) return std::nullopt;
        int high = hexValue(text[i + 1]);
        int low = hexValue(text[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        // "%4A" gives 4 * 16 + 10 = 74, the letter J.
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return out;
}

std::optional<std::string> percentUnescape(std::string_view text) {
    auto bytes = percentUnescapeBytes(text);
    // Checked after decoding, because one character may be spread over several escapes, as in
    // "%C3%A9".
    if (!bytes || !isValidUtf8(*bytes)) return std::nullopt;
    return bytes;
}

std::string escapeQuotedPartName(std::string_view name) {
    std::string out;
    for (char c : name) {
        if (c == '"')
            out += "%22";
        else if (c == '\r')
            out += "%0D";
        else if (c == '\n')
            out += "%0A";
        else
            out += c;
    }
    return out;
}

} // namespace pf
