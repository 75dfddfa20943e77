/*
 * Small text helpers for building and reading URLs, thin layers over the platform's string and
 * percent-escaping functions and over QQWebViewKit's query parser. They keep no state and return
 * new values.
 */
#include "sdk/qq/Login/NSString_URLExtend.h"

#include "platform/foundation/CharacterSet.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/MutableDictionary.h"
#include "platform/foundation/PercentEscaping.h"
#include "platform/foundation/String.h"
#include "sdk/qq/QQApi/QQWebViewKit.h"

namespace URLExtend {

std::string trim(const std::string& text) {
    return pf::String::create(text)
        ->stringByTrimmingCharactersInSet(pf::CharacterSet::whitespaceAndNewlineCharacterSet())
        ->stringValue();
}

// Decoding first keeps text that is already escaped from being escaped twice: "a%2Fb" becomes
// "a/b" and then "a%2Fb" again. Text that cannot be decoded is escaped as it stands.
std::string stringByEncodeUrl(const std::string& text) {
    std::string decoded = pf::percentUnescape(text).value_or(text);
    return pf::percentEscape(decoded, pf::kPercentEscapeReservedCharacters);
}

std::shared_ptr<pf::Dictionary> dictionaryByParseUrlFromSeparator(const std::string& text,
                                                                  const std::string& separator) {
    auto result = pf::MutableDictionary::create();
    for (const auto& [key, value] : QQWebViewKit::dictionaryByParseUrlFromSeparator(text, separator))
        result->setObject(pf::String::create(value), key);
    return result;
}

// The comma goes before each part except the first, so {"a", "b"} gives "a,b" and an empty list
// gives an empty string.
std::string joinedByComma(const std::vector<std::string>& parts) {
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i)
        out += (i ? "," : "") + parts[i];
    return out;
}

} // namespace URLExtend
