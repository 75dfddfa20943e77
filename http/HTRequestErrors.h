/*
 * Gives the domain string and the codes that identify a request's errors, and declares the
 * function that builds them.
 */
#pragma once

#include <memory>
#include <string>

namespace pf {
class Error;
}

inline constexpr const char* HTRequestErrorDomain = "HTRequestErrorDomain";

// The values are written out, so a name inserted between two others leaves the existing codes as
// they are.
enum HTNetworkErrorType : long {
    HTConnectionFailureErrorType = 1,
    HTRequestTimedOutErrorType = 2,
    HTAuthenticationErrorType = 3,
    HTRequestCancelledErrorType = 4,
    HTUnableToCreateRequestErrorType = 5,
    HTInternalErrorWhileBuildingRequestType = 6,
    HTInternalErrorWhileApplyingCredentialsType = 7,
    HTFileManagementError = 8,
    HTTooMuchRedirectionErrorType = 9,
    HTUnhandledExceptionError = 10,
    HTCompressionError = 11,
};

// An error of HTRequestErrorDomain with the description and, when given, the underlying error.
std::shared_ptr<pf::Error> makeRequestError(long code, const std::string& description,
                                            std::shared_ptr<pf::Error> underlying = nullptr);
