/*
 * Turns bytes into Base64 text and back in two layers: functions that fill malloc'd buffers, and
 * string wrappers that copy those buffers and free them. The encoder works on 3-byte groups and
 * the decoder on 4-character groups, each reporting the written length through an optional out
 * parameter. That length, not a terminator, sizes the wrapped string, so decoded zero bytes
 * survive. A failed allocation becomes an empty string, the same result as for empty input.
 */
#include "sdk/cloud/core/Base64NSDataHelper.h"

#include <cstdlib>
#include <cstring>

namespace {
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// Must stay a multiple of 3, so that a line break falls between groups: 48 / 3 * 4 = 64
// characters.
constexpr std::size_t kLineBytes = 48;

int valueOf(unsigned char c) {
    if (c >= 'A' && c <= 'Z') {
        return c - 'A';
    }
    if (c >= 'a' && c <= 'z') {
        return c - 'a' + 26;
    }
    if (c >= '0' && c <= '9') {
        return c - '0' + 52;
    }
    if (c == '+') {
        return 62;
    }
    if (c == '/') {
        return 63;
    }
    return -1;
}

std::string takeString(char* buffer, std::size_t length) {
    if (!buffer) {
        return {};
    }
    std::string text(buffer, length);
    std::free(buffer);
    return text;
}
} // namespace

char* nimbraBase64Encode(const void* bytes, std::size_t length, bool separateLines, std::size_t* outLength) {
    const auto* in = static_cast<const unsigned char*>(bytes);
    std::size_t groups = (length + 2) / 3;
    std::size_t size = groups * 4;
    // Rounds up: 48 bytes make one line and no break, 49 make two lines and one 2-character break.
    std::size_t lines = separateLines && length > 0 ? (length + kLineBytes - 1) / kLineBytes : 1;
    if (separateLines && lines > 1) {
        size += (lines - 1) * 2;
    }
    char* out = static_cast<char*>(std::malloc(size + 1));
    if (!out) {
        return nullptr;
    }
    std::size_t o = 0;
    for (std::size_t i = 0; i < length; i += 3) {
        if (separateLines && i > 0 && i % kLineBytes == 0) {
            out[o++] = '\r';
            out[o++] = '\n';
        }
        std::size_t left = length - i;
        unsigned b0 = in[i];
        unsigned b1 = left > 1 ? in[i + 1] : 0;
        unsigned b2 = left > 2 ? in[i + 2] : 0;
        // A lone byte 77 gives 77 >> 2 = 19 (T) and (77 & 3) << 4 = 16 (Q), then two pads: "TQ==".
        out[o++] = kAlphabet[b0 >> 2];
        out[o++] = kAlphabet[((b0 & 3) << 4) | (b1 >> 4)];
        out[o++] = left > 1 ? kAlphabet[((b1 & 15) << 2) | (b2 >> 6)] : '=';
        out[o++] = left > 2 ? kAlphabet[b2 & 63] : '=';
    }
    out[o] = '\0';
    if (outLength) {
        *outLength = o;
    }
    return out;
}

unsigned char* nimbraBase64Decode(const char* characters, long length, std::size_t* outLength) {
    std::size_t count = length < 0 ? (characters ? std::strlen(characters) : 0) : static_cast<std::size_t>(length);
    // Skipped characters only leave room unused; the extra byte keeps the request above zero for
    // empty text, so null means failure.
    auto* out = static_cast<unsigned char*>(std::malloc((count + 3) / 4 * 3 + 1));
    if (!out) {
        return nullptr;
    }
    std::size_t o = 0;
    unsigned accumulator = 0;
    int have = 0;
    for (std::size_t i = 0; i < count; ++i) {
        int v = valueOf(static_cast<unsigned char>(characters[i]));
        // Padding is skipped like line breaks, so the tail is judged by how many characters are
        // left over.
        if (v < 0) {
            continue;
        }
        accumulator = (accumulator << 6) | static_cast<unsigned>(v);
        if (++have == 4) {
            out[o++] = static_cast<unsigned char>(accumulator >> 16);
            out[o++] = static_cast<unsigned char>(accumulator >> 8);
            out[o++] = static_cast<unsigned char>(accumulator);
            accumulator = 0;
            have = 0;
        }
    }
    // Three leftover characters hold 18 bits, two bytes and 2 spare bits; two hold 12, one byte
    // and 4 spare. A single one holds too few for a byte and is dropped.
    if (have == 3) {
        out[o++] = static_cast<unsigned char>(accumulator >> 10);
        out[o++] = static_cast<unsigned char>(accumulator >> 2);
    } else if (have == 2) {
        out[o++] = static_cast<unsigned char>(accumulator >> 4);
    }
    if (outLength) {
        *outLength = o;
    }
    return out;
}

std::string Base64NSDataHelper::base64EncodedString(std::string_view bytes) {
    std::size_t length = 0;
    char* text = nimbraBase64Encode(bytes.data(), bytes.size(), true, &length);
    return takeString(text, length);
}

std::string Base64NSDataHelper::base64EncodedLine(std::string_view bytes) {
    std::size_t length = 0;
    char* text = nimbraBase64Encode(bytes.data(), bytes.size(), false, &length);
    return takeString(text, length);
}

std::string Base64NSDataHelper::dataFromBase64String(std::string_view text) {
    std::size_t length = 0;
    unsigned char* bytes = nimbraBase64Decode(text.data(), static_cast<long>(text.size()), &length);
    return takeString(reinterpret_cast<char*>(bytes), length);
}
