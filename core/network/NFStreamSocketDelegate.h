/*
 * Callbacks through which a stream socket reports opening, incoming bytes, a written packet and
 * its close. NFStreamSocket keeps only a weak pointer to its delegate, so the implementer must be
 * kept alive elsewhere to go on being told.
 */
#pragma once

#include <memory>

class NFReadCache;
class NFStreamSocket;
class ZRPacketSendBase;

// Told about one stream socket's connection, on the socket's run loop.
class NFStreamSocketDelegate {
public:
    virtual ~NFStreamSocketDelegate() = default;

    virtual void streamSocketDidOpen(const std::shared_ptr<NFStreamSocket>& socket) = 0;
    // Can come without an earlier streamSocketDidOpen, since a socket that is still opening
    // reports its close too.
    virtual void streamSocketDidClose(const std::shared_ptr<NFStreamSocket>& socket) = 0;
    virtual void streamSocketDidReadCache(const std::shared_ptr<NFStreamSocket>& socket, NFReadCache& cache) = 0;
    virtual void streamSocketDidWritePacket(const std::shared_ptr<NFStreamSocket>& socket,
                                            const std::shared_ptr<ZRPacketSendBase>& packet) = 0;
};
