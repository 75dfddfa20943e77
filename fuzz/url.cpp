// URLs come from servers (redirects, links in replies), pasteboards and other apps. Parsing, resolving against a
// base and reading the parts must never fail on any text, and what comes out must parse again to itself.
#include "platform/net/URL.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    // The first line is the base, the rest the reference resolved against it.
    const std::size_t newline = input.find('\n');
    const std::string baseText = input.substr(0, newline);
    const std::string reference = newline == std::string::npos ? std::string() : input.substr(newline + 1);
    auto base = pf::URL::create(baseText);
    if (base) {
        (void)base->requestTarget();
        (void)base->hostHeaderValue();
        (void)base->lastPathComponent();
        (void)base->effectivePort();
        auto again = pf::URL::create(base->absoluteString());
        if (!again || !(*again == *base)) std::abort();
    }
    if (auto resolved = pf::URL::create(reference, base)) {
        (void)resolved->requestTarget();
        (void)resolved->hostHeaderValue();
        (void)resolved->lastPathComponent();
    }
    return 0;
}
