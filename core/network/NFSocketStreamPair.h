#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace pf {
class NameResolver;
}
class NFReadStream;
class NFWriteStream;

// A read and a write stream over one non-blocking TCP connection to a host and port. The connection starts when
// either stream is opened; events reach each stream's client on the run loop the streams are scheduled on. The
// socket is closed when both streams are closed (or gone). A host name is resolved off the run loop's thread when the
// streams open; a name that cannot be resolved ends the streams with an error.
class NFSocketStreamPair {
public:
    // Answers false (and no streams) for an empty host or a port outside 1..65535. A name is looked up by the
    // resolver, the platform's shared one when null.
    static bool createPair(const std::string& host, std::uint32_t port, std::shared_ptr<NFReadStream>& readStream,
                           std::shared_ptr<NFWriteStream>& writeStream,
                           std::shared_ptr<pf::NameResolver> resolver = nullptr);
};
