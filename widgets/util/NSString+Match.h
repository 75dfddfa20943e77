#pragma once

#include <memory>
#include <string_view>

namespace pf {
class String;
}

// Whole-string checks of typed texts (accounts, e-mail addresses, user names) and removal of a repeated prefix.
namespace NSString_Match {

// True when the first match of the pattern (ICU syntax, case-sensitive) starts at 0 and covers the whole text; a
// shorter first match at 0 answers false even where a longer one would cover the text. A search that runs past the
// regular-expression time limit answers false.
bool isMatchedByPattern(std::string_view text, std::string_view pattern);

bool isEmailAddress(std::string_view text);
bool isPhoneNumber(std::string_view text);
// 2 to 20 of ASCII letters, digits, underscore and the CJK ideographs U+4E00 to U+9FA5.
bool isValidUserName(std::string_view text);
bool isPassword(std::string_view text);
// An e-mail address, or ten digits beginning 09, or eleven digits beginning 1 or 0.
bool isValidAccount(std::string_view text);

// True when the text holds a newline: U+000A to U+000D, U+0085, U+2028 or U+2029.
bool holdsNewline(std::string_view text);

// The text with every leading repetition of the prefix removed; the very receiver when it does not start with the
// prefix (an empty prefix never matches). A null receiver gives null.
std::shared_ptr<pf::String> stringByRemovingPrefix(const std::shared_ptr<pf::String>& receiver,
                                                   std::string_view prefix);

} // namespace NSString_Match
