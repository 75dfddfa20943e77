#pragma once

#include <cerrno>
#include <openssl/ssl.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace pf {

// One network connection: a socket, optionally a proxy handshake and TLS on top.
struct HTTPConnection {
    enum class Stage {
        Resolving,
        Connecting,
        ProxyWrite,
        ProxyRead,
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
    bool reusable = false;
    ~HTTPConnection() {
        if (ssl) {
            SSL_free(ssl);
        }
        if (fd >= 0) ::close(fd);
    }
    // The connection may carry another exchange: nothing unread is waiting and the peer has not closed it.
    bool isAlive() const {
        if (fd < 0 || stage != Stage::Ready) return false;
        char c;
        ssize_t n = ::recv(fd, &c, 1, MSG_PEEK | MSG_DONTWAIT);
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
};

} // namespace pf
