#pragma once

#include "core/packets/ZRCommand.h"
#include "core/packets/ZRPacketLoginSend.h"

// Automatic login on a newly opened connection (command 31): the login's fields and body.
class ZRPacketAutoLoginSend : public ZRPacketLoginSend {
public:
    static std::shared_ptr<ZRPacketAutoLoginSend> create() {
        return std::shared_ptr<ZRPacketAutoLoginSend>(new ZRPacketAutoLoginSend());
    }
    const char* className() const override { return "ZRPacketAutoLoginSend"; }

protected:
    ZRPacketAutoLoginSend() : ZRPacketLoginSend(ZRCommand::AutoLogin) {}
};
