#pragma once

#include <memory>
#include <optional>
#include <string>

namespace pf {
class Dictionary;
}

// Appends a dictionary to a URL as a query.
class URLTools {
public:
    // The URL followed by "?" and the pairs joined with "&" in the dictionary's order, each value percent-escaped
    // (the apostrophe and "@" stay); "?" even when the URL has a query already. Nothing for no URL.
    static std::optional<std::string> GetURLWithParam(const std::optional<std::string>& url,
                                                      const std::shared_ptr<pf::Dictionary>& params);
};
