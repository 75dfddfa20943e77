#pragma once

#include <memory>
#include <string>

namespace pf {

class Error;

// Error domains and numbers of the platform's network layer. Linux's errors are mapped onto them so that callers
// can test the numbers the platform would give.
inline constexpr const char* kCFErrorDomainCFNetwork = "kCFErrorDomainCFNetwork";
inline constexpr const char* kOSStatusErrorDomain = "NSOSStatusErrorDomain";

inline constexpr long kCFURLErrorCannotFindHost = -1003;
inline constexpr long kCFURLErrorCannotConnectToHost = -1004;
inline constexpr long kCFURLErrorNetworkConnectionLost = -1005;
inline constexpr long kCFURLErrorBadServerResponse = -1011;
inline constexpr long kCFURLErrorCannotParseResponse = -1017;
inline constexpr long kCFErrorHTTPSProxyConnectionFailure = 310;
inline constexpr long kCFSOCKS5ErrorBadState = 122;

// TLS status codes (the -9800 .. -9849 range).
inline constexpr long errSSLProtocol = -9800;
inline constexpr long errSSLXCertChainInvalid = -9807;
inline constexpr long errSSLUnknownRootCert = -9812;
inline constexpr long errSSLNoRootCert = -9813;
inline constexpr long errSSLCertExpired = -9814;
inline constexpr long errSSLClosedAbort = -9806;

// Linux errno -> the BSD numbers the platform reports (EPIPE 32, ENOTCONN 57, ECONNRESET 54, ECONNREFUSED 61...).
long platformErrno(int linuxErrno);
// An error of the POSIX domain for a Linux errno, with a readable description.
std::shared_ptr<Error> posixError(int linuxErrno);
std::shared_ptr<Error> networkError(const char* domain, long code, const std::string& description);

} // namespace pf
