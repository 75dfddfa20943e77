#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace pf {
class NameResolver;
}
class NFReadStream;
class NFWriteStream;

// Where the connection to the app server goes and how it is made: the server's host and port, the resolver that
// looks host names up, and the connector that makes the read and write streams of one connection. The network centre
// and its sockets take it from ZRCoreServices when they connect. This class is the real one, which serves unless
// another is registered (tests register a server on loopback, or a connector that records its attempts).
// Safe from any thread.
class NFNetworkEnvironment {
public:
    virtual ~NFNetworkEnvironment() = default;

    // The app server's host: the Info dictionary's "ZRServerHost".
    virtual std::string serverHost() const;
    // The app server's port: the Info dictionary's "ZRServerPort" (1 to 65535), 8013 when it has none.
    virtual std::uint32_t serverPort() const;
    // The resolver host names are looked up with: the platform's shared one.
    virtual std::shared_ptr<pf::NameResolver> resolver() const;
    // Makes the streams of one TCP connection to host:port, a name looked up by resolver(). False (and no streams)
    // when they cannot be made.
    virtual bool createStreamPair(const std::string& host, std::uint32_t port,
                                  std::shared_ptr<NFReadStream>& readStream,
                                  std::shared_ptr<NFWriteStream>& writeStream) const;
};
