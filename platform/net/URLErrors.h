#pragma once

#include <memory>
#include <string>

namespace pf {

class Error;

// The error domain and numbers of URL connections. The stream errors of the network layer (POSIX numbers,
// CFNetwork and TLS status codes) are mapped onto them by urlError().
inline constexpr const char* kURLErrorDomain = "NSURLErrorDomain";
inline constexpr const char* kURLErrorFailingURLStringErrorKey = "NSErrorFailingURLStringKey";

inline constexpr long kURLErrorUnknown = -1;
inline constexpr long kURLErrorCancelled = -999;
inline constexpr long kURLErrorBadURL = -1000;
inline constexpr long kURLErrorTimedOut = -1001;
inline constexpr long kURLErrorUnsupportedURL = -1002;
inline constexpr long kURLErrorCannotFindHost = -1003;
inline constexpr long kURLErrorCannotConnectToHost = -1004;
inline constexpr long kURLErrorNetworkConnectionLost = -1005;
inline constexpr long kURLErrorHTTPTooManyRedirects = -1007;
inline constexpr long kURLErrorNotConnectedToInternet = -1009;
inline constexpr long kURLErrorBadServerResponse = -1011;
inline constexpr long kURLErrorCannotParseResponse = -1017;
inline constexpr long kURLErrorSecureConnectionFailed = -1200;
inline constexpr long kURLErrorServerCertificateHasBadDate = -1201;
inline constexpr long kURLErrorServerCertificateUntrusted = -1202;
inline constexpr long kURLErrorServerCertificateHasUnknownRoot = -1203;
inline constexpr long kURLErrorServerCertificateNotYetValid = -1204;
inline constexpr long kURLErrorClientCertificateRejected = -1205;
inline constexpr long kURLErrorClientCertificateRequired = -1206;

// An error of the URL domain with its description and the failing URL (when given).
std::shared_ptr<Error> urlError(long code, const std::string& description, const std::string& failingURL = {},
                                std::shared_ptr<Error> underlying = nullptr);
// The URL-domain error for an error of an HTTP stream; the stream's error stays under NSUnderlyingError.
std::shared_ptr<Error> urlErrorFromStreamError(const std::shared_ptr<Error>& streamError,
                                               const std::string& failingURL);
// True for the codes of failed certificate checks (-1201 to -1204, -1202 for any other untrusted chain).
bool isServerTrustError(long urlErrorCode);

} // namespace pf
