// The stream's handshake with a proxy before the request: an HTTP CONNECT tunnel or a SOCKS5 connection.

#include "platform/net/HTTPReadStream.h"

#include "platform/net/HTTPConnection.h"
#include "platform/net/HTTPHeaders.h"
#include "platform/net/HTTPMessage.h"
#include "platform/net/HTTPRefusalReader.h"
#include "platform/net/HTTPResponse.h"
#include "platform/net/NetErrors.h"
#include "platform/net/URL.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sys/socket.h>

namespace pf {

namespace {

// The head of a proxy's answer to CONNECT as a response (no body is read).
std::shared_ptr<HTTPResponse> parseProxyAnswer(const std::string& head) {
    // The caller passes a head that ends in a blank line, so this line break is always found and
    // `end + 2` is the start of the first header line.
    size_t end = head.find("\r\n");
    std::string line = head.substr(0, end);
    int major = 0, minor = 0, status = 0, used = 0;
    // `%n` stores how many characters were consumed and is not counted in the result, so 3 means
    // both version numbers and the status were read. For "HTTP/1.1 407 Proxy Authentication
    // Required" `used` is 12, and the reason starts at index 13, past the space. A line ending at
    // the status gives an empty reason.
    if (std::sscanf(line.c_str(), "HTTP/%d.%d %d%n", &major, &minor, &status, &used) != 3) return nullptr;
    std::string reason = static_cast<size_t>(used) < line.size() ? line.substr(static_cast<size_t>(used) + 1) : "";
    HTTPHeaders lines;
    for (size_t at = end + 2; at < head.size();) {
        size_t e = head.find("\r\n", at);
        // An empty line (`e == at`) ends the header block.
        if (e == std::string::npos || e == at) break;
        std::string field = head.substr(at, e - at);
        size_t colon = field.find(':');
        if (colon != std::string::npos) {
            // Spaces and tabs before the value are dropped; a field with nothing after its colon
            // is kept with an empty value, and a line without a colon is skipped.
            size_t v = field.find_first_not_of(" \t", colon + 1);
            lines.add(field.substr(0, colon), v == std::string::npos ? "" : field.substr(v));
        }
        at = e + 2;
    }
    return HTTPResponse::create(status, reason, major, minor, lines);
}

} // namespace

// Runs the handshake as a state machine on `c.stage`, going as far as the socket allows. It
// returns true only when a SOCKS connection needs no TLS and is Ready; false covers waiting for
// the socket, a failure, a refusal taken as the response, and the move to the TLS stage. Progress
// lives in the connection and `mRefusal`, so a later call resumes where this one stopped.
bool HTTPReadStream::driveProxy() {
    using Stage = HTTPConnection::Stage;
    auto& c = *mConn;
    for (;;) {
        if (c.stage == Stage::ProxyWrite || c.stage == Stage::SocksGreetingWrite ||
            c.stage == Stage::SocksConnectWrite) {
            while (c.handshakeOutOffset < c.handshakeOut.size()) {
                // MSG_NOSIGNAL turns a write to a closed connection into an error code instead of
                // a SIGPIPE that could end the process.
                ssize_t n = ::send(c.fd, c.handshakeOut.data() + c.handshakeOutOffset,
                                   c.handshakeOut.size() - c.handshakeOutOffset, MSG_NOSIGNAL);
                if (n < 0) {
                    // The offset and stage stay as they are, so the next call sends only the rest.
                    if (errno == EAGAIN || errno == EINTR) return false;
                    failErrno(errno);
                    return false;
                }
                c.handshakeOutOffset += static_cast<size_t>(n);
            }
            c.handshakeOut.clear();
            c.handshakeOutOffset = 0;
            // Each write stage leads to its own read stage, and the code goes straight on to read
            // without waiting for another event.
            c.stage = c.stage == Stage::ProxyWrite           ? Stage::ProxyRead
                      : c.stage == Stage::SocksGreetingWrite ? Stage::SocksGreetingRead
                                                             : Stage::SocksConnectRead;
        }
        char buf[1024];
        // Read one byte at a time past the handshake's end so no tunnelled byte is taken.
        size_t want = 1;
        // The greeting's answer is two bytes long: 2 are asked for at first, and 1 if only one has
        // come.
        if (c.stage == Stage::SocksGreetingRead) want = 2 - std::min<size_t>(2, c.handshakeIn.size());
        // A refusal with a known length can be read in larger pieces: with 1500 bytes left, at
        // most 1024 are asked for, then the rest.
        if (c.stage == Stage::ProxyRefusalBody) want = mRefusal->nextRead(sizeof buf);
        // A request for zero bytes would return 0, which the code below takes for a closed
        // connection, so at least 1 is asked for.
        ssize_t n = ::recv(c.fd, buf, want ? want : 1, 0);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) return false;
        if (n <= 0 && c.stage == Stage::ProxyRefusalBody) {
            // The proxy's refusal is whole but for its dropped body: it stands, and the connection ends.
            endProxyRefusal(false);
            return false;
        }
        if (n < 0) {
            failErrno(errno);
            return false;
        }
        if (n == 0) {
            // Once part of an answer has come, or on a fresh connection, the close counts as the
            // proxy's failure instead.
            if (mReused && c.stage == Stage::ProxyRead && c.handshakeIn.empty()) {
                // The kept connection had gone by the time this CONNECT was sent on it.
                fail(networkError(kCFErrorDomainCFNetwork, kCFURLErrorNetworkConnectionLost,
                                  "The network connection was lost."));
                return false;
            }
            fail(
                networkError(kCFErrorDomainCFNetwork,
                             c.stage == Stage::ProxyRead ? kCFErrorHTTPSProxyConnectionFailure : kCFSOCKS5ErrorBadState,
                             "The proxy closed the connection."));
            return false;
        }
        if (c.stage == Stage::ProxyRefusalBody) {
            bool fine = mRefusal->feed(buf, static_cast<size_t>(n));
            if (fine && !mRefusal->complete) continue;
            // A framing error or a body past the limit makes `fine` false, and the connection is
            // then not kept.
            endProxyRefusal(fine);
            return false;
        }
        c.handshakeIn.append(buf, static_cast<size_t>(n));
        if (c.stage == Stage::ProxyRead) {
            if (c.handshakeIn.size() > 16384) {
                fail(networkError(kCFErrorDomainCFNetwork, kCFErrorHTTPSProxyConnectionFailure,
                                  "The proxy sent an oversized answer."));
                return false;
            }
            // Since this stage reads single bytes, the blank line can only be the last four bytes
            // held, and nothing after it has been taken from the socket.
            if (c.handshakeIn.size() < 4 || c.handshakeIn.compare(c.handshakeIn.size() - 4, 4, "\r\n\r\n") != 0)
                continue;
            // Stays 0 when the answer does not begin as HTTP, which the check for a 2xx status
            // below then rejects.
            int status = 0;
            auto sp = c.handshakeIn.find(' ');
            if (c.handshakeIn.rfind("HTTP/", 0) == 0 && sp != std::string::npos)
                status = std::atoi(c.handshakeIn.c_str() + sp + 1);
            if (status == 407) {
                // The proxy asks for credentials: its answer is the response. When the proxy keeps the connection,
                // the body is dropped and the connection waits for the next CONNECT, which a scheme bound to its
                // connection (NTLM) needs.
                if (auto answer = parseProxyAnswer(c.handshakeIn)) {
                    mResponse = answer;
                    // The connection is kept when the parser would keep it and the body's length is known and
                    // short: it runs to the connection's end otherwise, or is not worth reading.
                    mRefusal = std::make_unique<RefusalReader>();
                    auto& p = mRefusal->parser;
                    // The head must be fed first, because the keep-alive test and the length read
                    // what the parser took from it. A length of 70000 exceeds the limit of 65536
                    // and gives the connection up at once; a chunked body has no length in
                    // advance, so `feed` checks its size as it arrives.
                    bool keep = mRefusal->feed(c.handshakeIn.data(), c.handshakeIn.size()) &&
                                http_should_keep_alive(&p) &&
                                ((p.flags & F_CHUNKED) || p.content_length <= RefusalReader::kMaxBody);
                    c.handshakeIn.clear();
                    if (keep && !mRefusal->complete) {
                        c.stage = Stage::ProxyRefusalBody;
                        continue;
                    }
                    endProxyRefusal(keep);
                    return false;
                }
            }
            if (status < 200 || status >= 300) {
                fail(networkError(kCFErrorDomainCFNetwork, kCFErrorHTTPSProxyConnectionFailure,
                                  "The proxy refused the tunnel (status " + std::to_string(status) + ")."));
                return false;
            }
            c.handshakeIn.clear();
            // The tunnel stands, and the next byte on the socket belongs to the TLS handshake.
            c.stage = Stage::TLS;
            return false;
        }
        if (c.stage == Stage::SocksGreetingRead) {
            if (c.handshakeIn.size() < 2) continue;
            // The answer must be version 5 and method 0, no authentication.
            if (c.handshakeIn[0] != 0x05 || c.handshakeIn[1] != 0x00) {
                fail(networkError(kCFErrorDomainCFNetwork, kCFSOCKS5ErrorBadState,
                                  "The SOCKS proxy accepts no method offered."));
                return false;
            }
            c.handshakeIn.clear();
            auto url = mMessage->url();
            std::string host = url->host();
            int port = url->effectivePort();
            // The length is given because the string holds a zero byte, which would otherwise end
            // it early.
            std::string req("\x05\x01\x00", 3);
            // The request carries the host's length in a single byte.
            if (host.size() > 255) {
                fail(networkError(kCFErrorDomainCFNetwork, kCFSOCKS5ErrorBadState, "The host name is too long."));
                return false;
            }
            // Address type 3 sends the host as a name, leaving its lookup to the proxy. The port
            // follows with its high byte first: 443 goes out as 0x01 0xbb.
            req += '\x03';
            req += static_cast<char>(host.size());
            req += host;
            req += static_cast<char>((port >> 8) & 0xff);
            req += static_cast<char>(port & 0xff);
            c.handshakeOut = req;
            c.stage = Stage::SocksConnectWrite;
            continue;
        }
        if (c.stage == Stage::SocksConnectRead) {
            auto& in = c.handshakeIn;
            // Five bytes reach the first byte of the address, which is the length when the address
            // is a name.
            if (in.size() < 5) continue;
            if (in[0] != 0x05 || in[1] != 0x00) {
                fail(networkError(kCFErrorDomainCFNetwork, kCFSOCKS5ErrorBadState,
                                  "The SOCKS proxy refused the connection."));
                return false;
            }
            // The whole reply is four bytes, the address and a two-byte port: 4 + 4 + 2 for IPv4,
            // 4 + 16 + 2 for IPv6, and for a name one length byte more, so a 9-character name
            // makes 16. The cast keeps lengths above 127 from turning negative.
            size_t total = 0;
            switch (in[3]) {
            case 0x01:
                total = 10;
                break;
            case 0x04:
                total = 22;
                break;
            case 0x03:
                total = 7 + static_cast<unsigned char>(in[4]);
                break;
            default:
                fail(networkError(kCFErrorDomainCFNetwork, kCFSOCKS5ErrorBadState,
                                  "The SOCKS proxy sent a bad address."));
                return false;
            }
            if (in.size() < total) continue;
            in.clear();
            if (c.needsTLS) {
                c.stage = Stage::TLS;
                return false;
            }
            c.stage = Stage::Ready;
            return true;
        }
        return false;
    }
}

// Ends the exchange with the refusal as its response, which `driveProxy` has already stored in
// `mResponse`. It destroys the refusal reader, so callers must take what they need from it first
// and return afterwards. Emptying `handshakeIn` matters for a kept connection, where the next
// CONNECT must start with no old bytes.
void HTTPReadStream::endProxyRefusal(bool keepConnection) {
    auto& c = *mConn;
    c.handshakeIn.clear();
    mRefusal.reset();
    c.stage = HTTPConnection::Stage::ProxyRefused;
    mMessageComplete = true;
    mWriteStopped = true;
    c.reusable = keepConnection;
}

} // namespace pf
