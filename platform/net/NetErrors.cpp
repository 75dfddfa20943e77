/*
 * Builds error objects for the network layer. A Linux errno passes through platformErrno, which
 * gives it the BSD number, before posixError wraps it; other domains call networkError directly
 * with their own codes.
 */
#include "platform/net/NetErrors.h"

#include "platform/foundation/Error.h"
#include "platform/foundation/Literals.h"

#include <cerrno>
#include <cstring>

namespace pf {

// Numbers without a case pass through unchanged, which suits those that agree on both systems,
// such as EPIPE (32). ECONNREFUSED, 111 on Linux, becomes 61.
long platformErrno(int e) {
    switch (e) {
    // EWOULDBLOCK has the same value on Linux, so this case covers it as well.
    case EAGAIN:
        return 35;
    case EINPROGRESS:
        return 36;
    case EALREADY:
        return 37;
    case ENOTSOCK:
        return 38;
    case EDESTADDRREQ:
        return 39;
    case EMSGSIZE:
        return 40;
    case EPROTOTYPE:
        return 41;
    case ENOPROTOOPT:
        return 42;
    case EPROTONOSUPPORT:
        return 43;
    case EOPNOTSUPP:
        return 45;
    case EAFNOSUPPORT:
        return 47;
    case EADDRINUSE:
        return 48;
    case EADDRNOTAVAIL:
        return 49;
    case ENETDOWN:
        return 50;
    case ENETUNREACH:
        return 51;
    case ENETRESET:
        return 52;
    case ECONNABORTED:
        return 53;
    case ECONNRESET:
        return 54;
    case ENOBUFS:
        return 55;
    case EISCONN:
        return 56;
    case ENOTCONN:
        return 57;
    case ESHUTDOWN:
        return 58;
    case ETIMEDOUT:
        return 60;
    case ECONNREFUSED:
        return 61;
    case EHOSTDOWN:
        return 64;
    case EHOSTUNREACH:
        return 65;
    default:
        return e;
    }
}

std::shared_ptr<Error> networkError(const char* domain, long code, const std::string& description) {
    return Error::create(domain, code, dict({{kLocalizedDescriptionKey, str(description)}}));
}

std::shared_ptr<Error> posixError(int linuxErrno) {
    // The text is looked up with the Linux number, because strerror here knows Linux's numbering;
    // the mapped one would describe a different error.
    return networkError(kPOSIXErrorDomain, platformErrno(linuxErrno), std::strerror(linuxErrno));
}

} // namespace pf
