/*
 * Builds a request address by appending a dictionary's pairs to the URL text in one pass, without
 * parsing the URL or keeping state.
 */
#include "sdk/qq/DidovadOvovUdo_IOS/Common/URLTools.h"

#include "platform/foundation/Dictionary.h"
#include "platform/foundation/PercentEscaping.h"

namespace {

// The query value escape set: the reserved characters without the apostrophe and "@".
constexpr const char kValueEscapes[] = "!*();:&=+$,/?%#[]";

} // namespace

std::optional<std::string> URLTools::GetURLWithParam(const std::optional<std::string>& url,
                                                     const std::shared_ptr<pf::Dictionary>& params) {
    if (!url) return std::nullopt;
    std::string result = *url;
    if (!params) return result;
    bool first = true;
    for (const auto& [key, value] : params->keyObjectPairs()) {
        result += first ? "?" : "&";
        first = false;
        // The key goes in unescaped, so it must already suit a query: "u" with a = "x&y" gives
        // "u?a=x%26y".
        result += key->stringValue() + "=" + pf::percentEscape(value->stringValue(), kValueEscapes);
    }
    return result;
}
