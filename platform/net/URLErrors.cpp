/*
 * Turns failures of the network layer into errors of the URL domain. A stream error is sorted by
 * its domain, its number is looked up in the POSIX, CFNetwork or TLS table, and the resulting code
 * and text go to urlError(), which packs them into an Error together with the failing URL and the
 * stream's own error. The tables are pure functions and nothing is kept between calls.
 * isServerTrustError() then tells from the resulting code whether a certificate check was what
 * failed.
 */
#include "platform/net/URLErrors.h"

#include "platform/foundation/Error.h"
#include "platform/foundation/Literals.h"
#include "platform/foundation/MutableDictionary.h"
#include "platform/net/NetErrors.h"

#include <cstring>

namespace pf {
namespace {

// One table result. The description points at a string literal, so a Mapped can be returned and
// copied freely without owning text.
struct Mapped {
    long code;
    const char* description;
};

// The cases are Darwin's errno values written as numbers, because the macros differ between
// platforms: ECONNREFUSED is 61 there but 111 on Linux.
Mapped mapPosix(long code) {
    switch (code) {
    case 61: // ECONNREFUSED
    case 65: // EHOSTUNREACH
    case 64: // EHOSTDOWN
        return {kURLErrorCannotConnectToHost, "Could not connect to the server."};
    case 50: // ENETDOWN
    case 51: // ENETUNREACH
        return {kURLErrorNotConnectedToInternet, "The Internet connection appears to be offline."};
    case 60: // ETIMEDOUT
        return {kURLErrorTimedOut, "The request timed out."};
    case 32: // EPIPE
    case 53: // ECONNABORTED
    case 54: // ECONNRESET
    case 57: // ENOTCONN
        return {kURLErrorNetworkConnectionLost, "The network connection was lost."};
    default:
        return {kURLErrorUnknown, "An unknown error occurred."};
    }
}

// Proxy failures are folded into the plain connection failure, so a refused HTTPS proxy reads as
// -1004 just as an unreachable server does.
Mapped mapNetwork(long code) {
    switch (code) {
    case kCFURLErrorCannotFindHost:
        return {kURLErrorCannotFindHost, "A server with the specified hostname could not be found."};
    case kCFURLErrorCannotConnectToHost:
    case kCFErrorHTTPSProxyConnectionFailure:
    case kCFSOCKS5ErrorBadState:
        return {kURLErrorCannotConnectToHost, "Could not connect to the server."};
    case kCFURLErrorNetworkConnectionLost:
        return {kURLErrorNetworkConnectionLost, "The network connection was lost."};
    case kCFURLErrorBadServerResponse:
        return {kURLErrorBadServerResponse, "The server's response ended before its body was complete."};
    case kCFURLErrorCannotParseResponse:
        return {kURLErrorCannotParseResponse, "The server's response could not be parsed."};
    default:
        return {kURLErrorUnknown, "An unknown error occurred."};
    }
}

// Unlike the other two tables, the fallback here is not "unknown": an unlisted status becomes
// -1200, which lies outside the range of isServerTrustError().
Mapped mapTLS(long code) {
    switch (code) {
    case errSSLCertExpired:
        return {kURLErrorServerCertificateHasBadDate, "The certificate for this server is invalid."};
    case errSSLUnknownRootCert:
        return {kURLErrorServerCertificateHasUnknownRoot,
                "The certificate for this server was signed by an unknown certifying authority."};
    case errSSLNoRootCert:
    case errSSLXCertChainInvalid:
        return {kURLErrorServerCertificateUntrusted, "The certificate for this server is invalid."};
    default:
        return {kURLErrorSecureConnectionFailed,
                "An SSL error has occurred and a secure connection to the server cannot be made."};
    }
}

} // namespace

std::shared_ptr<Error> urlError(long code, const std::string& description, const std::string& failingURL,
                                std::shared_ptr<Error> underlying) {
    auto info = MutableDictionary::dictionaryWithCapacity(3);
    info->setObject(str(description), kLocalizedDescriptionKey);
    // An empty URL or a null underlying error leaves its key out of the dictionary, so readers
    // must expect either to be absent.
    if (!failingURL.empty()) info->setObject(str(failingURL), kURLErrorFailingURLStringErrorKey);
    if (underlying) info->setObject(underlying, kUnderlyingErrorKey);
    return Error::create(kURLErrorDomain, code, info);
}

std::shared_ptr<Error> urlErrorFromStreamError(const std::shared_ptr<Error>& streamError,
                                               const std::string& failingURL) {
    if (!streamError) return urlError(kURLErrorUnknown, "An unknown error occurred.", failingURL);
    // An error already in the URL domain is passed on as it is. It is not wrapped a second time,
    // and failingURL is not added to it.
    if (streamError->domain() == kURLErrorDomain) return streamError;
    // This start value stands when the domain is none of the three below; the stream's error is
    // still attached. As an example, POSIX 54 becomes -1005 with the POSIX error underneath.
    Mapped mapped{kURLErrorUnknown, "An unknown error occurred."};
    const std::string& domain = streamError->domain();
    if (domain == kPOSIXErrorDomain) {
        mapped = mapPosix(streamError->code());
    } else if (domain == kCFErrorDomainCFNetwork) {
        mapped = mapNetwork(streamError->code());
    } else if (domain == kOSStatusErrorDomain) {
        mapped = mapTLS(streamError->code());
    }
    return urlError(mapped.code, mapped.description, failingURL, streamError);
}

bool isServerTrustError(long code) {
    // The codes are negative, so the lower bound is the "not yet valid" code: -1204 to -1201 pass,
    // while -1200 and -1205 do not.
    return code >= kURLErrorServerCertificateNotYetValid && code <= kURLErrorServerCertificateHasBadDate;
}

} // namespace pf
