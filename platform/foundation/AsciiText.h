#pragma once

#include <cctype>
#include <string>
#include <string_view>

namespace pf {

// Protocol texts (header names, schemes, cookie attributes) compare without regard to ASCII case.
inline std::string asciiLowercase(std::string text) {
    for (auto& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The text without leading and trailing ASCII white space.
inline std::string trimAsciiWhitespace(std::string_view text) {
    size_t begin = 0, end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin])))
        ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1])))
        --end;
    return std::string(text.substr(begin, end - begin));
}

enum class HexCase { Lower, Upper };

// Two hexadecimal digits per byte.
inline std::string hexString(std::string_view bytes, HexCase letters = HexCase::Lower) {
    const char* digits = letters == HexCase::Upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (char c : bytes) {
        auto b = static_cast<unsigned char>(c);
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

} // namespace pf
