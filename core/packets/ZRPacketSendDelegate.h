#pragma once

#include <memory>

class ZRPacketRecvBase;
class ZRPacketSendBase;

// Told about the reply to a request, on the main thread. The reply is null when the server's answer could
// not be read or the command has no reply class.
class ZRPacketSendDelegate {
public:
    virtual ~ZRPacketSendDelegate() = default;

    virtual void packetDidReceiveResponse(const std::shared_ptr<ZRPacketSendBase>& packet,
                                          const std::shared_ptr<ZRPacketRecvBase>& response) = 0;
};
