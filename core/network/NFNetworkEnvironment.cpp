/*
 * Reads the server's host and port from the main bundle at each call and hands stream creation to
 * NFSocketStreamPair. The lookup goes through the virtual resolver(), so a subclass that overrides
 * only that also changes how createStreamPair() finds hosts.
 */
#include "core/network/NFNetworkEnvironment.h"

#include <charconv>
#include <string>

#include "core/network/NFNetworkCenter.h"
#include "core/network/NFSocketStreamPair.h"
#include "platform/foundation/Bundle.h"
#include "platform/net/NameResolver.h"

std::string NFNetworkEnvironment::serverHost() const {
    return pf::Bundle::main()->infoString(pf::Bundle::kServerHostKey);
}

std::uint32_t NFNetworkEnvironment::serverPort() const {
    // A port of 1 to 65535 written in full; anything else (absent, empty, not a number, out of range) keeps the
    // built-in port.
    const std::string text = pf::Bundle::main()->infoString(pf::Bundle::kServerPortKey);
    std::uint32_t port = 0;
    const char* end = text.data() + text.size();
    // from_chars skips no blanks and stops at the first non-digit: "80a" gives 80 with stop on the
    // "a", so stop != end refuses it.
    const auto [stop, error] = std::from_chars(text.data(), end, port);
    if (text.empty() || error != std::errc() || stop != end || port == 0 || port > 65535) {
        return NFNetworkCenter::kServerPort;
    }
    return port;
}

std::shared_ptr<pf::NameResolver> NFNetworkEnvironment::resolver() const {
    return pf::NameResolver::shared();
}

bool NFNetworkEnvironment::createStreamPair(const std::string& host, std::uint32_t port,
                                            std::shared_ptr<NFReadStream>& readStream,
                                            std::shared_ptr<NFWriteStream>& writeStream) const {
    return NFSocketStreamPair::createPair(host, port, readStream, writeStream, resolver());
}
