#pragma once

#include "core/packets/ZRCommand.h"
#include "core/packets/ZRPacketSendBase.h"

// Heartbeat (command 0): a bare header that needs a signed-in session and expects no reply.
class ZRPacketHeartbeatSend : public ZRPacketSendBase {
public:
    static std::shared_ptr<ZRPacketHeartbeatSend> create() {
        return std::shared_ptr<ZRPacketHeartbeatSend>(new ZRPacketHeartbeatSend());
    }
    const char* className() const override { return "ZRPacketHeartbeatSend"; }

protected:
    ZRPacketHeartbeatSend() : ZRPacketSendBase(ZRCommand::Heartbeat, kAuthorizationRequired) {}
};
