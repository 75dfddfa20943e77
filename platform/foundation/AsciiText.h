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

} // namespace pf
