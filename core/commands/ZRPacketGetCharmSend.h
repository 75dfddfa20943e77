/*
 * Asks for the signed-in user's charm; it has no fields, and the values that come back are applied
 * by the matching reply class.
 */
#pragma once

#include "core/packets/ZRCommand.h"
#include "core/packets/ZRPacketSendBase.h"

#include <memory>

// The signed-in user's charm (command 78).
class ZRPacketGetCharmSend : public ZRPacketSendBase {
public:
    static std::shared_ptr<ZRPacketGetCharmSend> create() {
        return std::shared_ptr<ZRPacketGetCharmSend>(new ZRPacketGetCharmSend());
    }
    const char* className() const override { return "ZRPacketGetCharmSend"; }

protected:
    ZRPacketGetCharmSend() : ZRPacketSendBase(ZRCommand::GetCharm, kResponsible | kAuthorizationRequired) {}
};
