#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pf {

// The platform's URL percent-escaping of bytes (a text's UTF-8 bytes unless the caller encoded it otherwise).
// Every byte that may not stand in a URL becomes "%" and two upper-case hexadecimal digits: the blank, the percent
// sign, the double quote, angle brackets, braces, the bar, the backslash, the caret, the grave accent, control
// characters and every non-ASCII byte. Letters, digits, the unreserved marks "-._~" and the URL's reserved
// characters "!*'();:@&=+$,/?#[]" stay. Characters in `alsoEscape` are escaped as well; characters in `leave` stay
// as they are (leave wins over both).
std::string percentEscape(std::string_view bytes, std::string_view alsoEscape = {}, std::string_view leave = {});

// The reserved characters that form values escape on top of the platform's rule, so that only letters, digits and
// "-._~" stay as they are.
inline constexpr const char kPercentEscapeReservedCharacters[] = "!*'();:@&=+$,/?%#[]";

// A name or file name as it stands inside the quotation marks of a multipart part head: the quotation mark, CR and
// LF (which would end it early or start a new header) become "%22", "%0D" and "%0A"; every other byte stays.
std::string escapeQuotedPartName(std::string_view name);

// The bytes with every "%XX" replaced by the byte it stands for; nothing when a "%" is not followed by two
// hexadecimal digits. A "+" stays a "+".
std::optional<std::string> percentUnescapeBytes(std::string_view text);
// As percentUnescapeBytes, and nothing too when the bytes are not well-formed UTF-8.
std::optional<std::string> percentUnescape(std::string_view text);

} // namespace pf
