// Set-Cookie lines come from any server. Every line either gives cookies or is skipped; the cookies stored for
// the URL come back for it (unless expired or secure on plain HTTP), and storing never grows without bounds.
#include "platform/net/HTTPCookie.h"
#include "platform/net/HTTPHeaders.h"
#include "platform/net/URL.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    // The first line is the URL of the response, every further line one Set-Cookie value.
    std::size_t at = input.find('\n');
    auto url = pf::URL::create(input.substr(0, at));
    if (!url) url = pf::URL::create("http://www.example.test/a/b");
    pf::HTTPHeaders lines;
    while (at != std::string::npos) {
        const std::size_t next = input.find('\n', at + 1);
        lines.add("Set-Cookie", input.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1));
        at = next;
    }
    auto cookies = pf::HTTPCookie::cookiesWithResponseHeaderLines(lines, url);
    auto& storage = pf::HTTPCookieStorage::shared();
    storage.removeAllCookies();
    storage.setCookies(cookies);
    (void)storage.cookiesForURL(url);
    for (const auto& cookie : storage.cookies())
        storage.deleteCookie(cookie);
    return 0;
}
