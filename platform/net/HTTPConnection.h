#pragma once

#include "platform/base/FdSource.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <mutex>
#include <openssl/ssl.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace pf {

class HTTPReadStream;
class RunLoop;

// One network connection: a socket, optionally a proxy handshake and TLS on top.
struct HTTPConnection {
    enum class Stage {
        Resolving,
        Connecting,
        ProxyWrite,
        ProxyRead,
        ProxyRefusalBody, // reading (and dropping) the body of a proxy's 407 answer to CONNECT
        ProxyRefused,     // the proxy asked for credentials and kept the connection: no tunnel yet, no TLS
        SocksGreetingWrite,
        SocksGreetingRead,
        SocksConnectWrite,
        SocksConnectRead,
        TLS,
        Ready
    };
    int fd = -1;
    SSL* ssl = nullptr;
    std::string key;
    Stage stage = Stage::Connecting;
    bool needsTLS = false;
    bool tlsWantsWrite = false;
    std::string handshakeOut;
    size_t handshakeOutOffset = 0;
    std::string handshakeIn;
    std::atomic<bool> reusable{false};
    // Between exchanges the socket stays watched on the run loop of the last one, so the next exchange there
    // takes the watch over instead of removing and adding the descriptor again; anything the socket reports
    // meanwhile (the peer closed it, stray bytes) means the connection cannot carry another exchange.
    std::mutex watchMutex;
    std::weak_ptr<HTTPReadStream> owner;    // the stream of the current (or last) exchange; watchMutex
    const FdSource* activeSource = nullptr; // the watch serving that exchange, none while parked; watchMutex
    std::shared_ptr<FdSource> parkedSource; // watchMutex
    std::weak_ptr<RunLoop> parkedLoop;      // watchMutex
    std::string parkedMode;                 // watchMutex
    ~HTTPConnection() {
        if (parkedSource) parkedSource->invalidate(); // the descriptor leaves the run loop before it is closed
        if (ssl) {
            SSL_free(ssl);
        }
        if (fd >= 0) ::close(fd);
    }
    // The connection may carry another exchange (`tunnel`: one that sends CONNECT first): it is ready for it,
    // nothing unread is waiting and the peer has not closed it. A connection whose CONNECT the proxy refused
    // carries only the next CONNECT, never a request of its own.
    bool isAlive(bool tunnel) const {
        if (fd < 0 || !(stage == Stage::Ready || (tunnel && stage == Stage::ProxyRefused))) return false;
        char c;
        ssize_t n = ::recv(fd, &c, 1, MSG_PEEK | MSG_DONTWAIT);
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
};

} // namespace pf
