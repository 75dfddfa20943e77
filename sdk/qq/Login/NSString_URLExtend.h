#pragma once

#include <memory>
#include <string>
#include <vector>

namespace pf {
class Dictionary;
}

// The URL helpers of the web login kit.
namespace URLExtend {

// The text without leading and trailing white space and line breaks.
std::string trim(const std::string& text);
// The text with its percent escapes decoded (UTF-8), then escaped again with "!*'();:@&=+$,/?%#[]" as well.
std::string stringByEncodeUrl(const std::string& text);
// The query after the first occurrence of the separator: pieces that split at "=" into exactly two parts with a
// non-empty key, both percent-decoded (UTF-8); an empty dictionary when the separator does not occur.
std::shared_ptr<pf::Dictionary> dictionaryByParseUrlFromSeparator(const std::string& text,
                                                                  const std::string& separator);
// The parts joined with ",", as permission lists travel.
std::string joinedByComma(const std::vector<std::string>& parts);

} // namespace URLExtend
