#pragma once

#include "platform/foundation/Error.h"
#include "platform/net/HTTPReadStream.h"

#include <memory>
#include <openssl/ssl.h>
#include <string>

namespace pf {

// A client context for the settings, shared and kept until the trusted roots change; nullptr (with a reason
// in `why` when there is one) when the identity cannot be loaded.
SSL_CTX* tlsClientContext(const TLSSettings& settings, std::string& why);

// Adds PEM root certificates every validating context trusts besides the system's; drops them all.
void addTLSTrustedRoot(const std::string& pem);
void removeTLSTrustedRoots();

// Whether the host is an IPv4 or IPv6 address rather than a name.
bool isIPAddressLiteral(const std::string& host);

// The error of a failed handshake, from the chain's verification result.
std::shared_ptr<Error> tlsError(long verifyResult, bool peerClosed);

} // namespace pf
