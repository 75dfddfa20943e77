#pragma once

#include "core/packets/ZRCommand.h"
#include "core/packets/ZRPacketSendBase.h"

// Logout (command 16): a bare header written straight to the socket at sign-out; no reply is expected.
class ZRPacketLogoutSend : public ZRPacketSendBase {
public:
    static std::shared_ptr<ZRPacketLogoutSend> create() {
        return std::shared_ptr<ZRPacketLogoutSend>(new ZRPacketLogoutSend());
    }
    const char* className() const override { return "ZRPacketLogoutSend"; }

protected:
    ZRPacketLogoutSend() : ZRPacketSendBase(ZRCommand::Logout, kKey) {}
};
