/*
 * Defines a request with no fields of its own: it adds no packetBody, and what sets it apart is
 * the command number and the flags for an expected reply and a signed-in session.
 */
#pragma once

#include "core/packets/ZRCommand.h"
#include "core/packets/ZRPacketSendBase.h"

// Check version (command 37): a bare header.
class ZRPacketCheckVersionSend : public ZRPacketSendBase {
public:
    static std::shared_ptr<ZRPacketCheckVersionSend> create() {
        return std::shared_ptr<ZRPacketCheckVersionSend>(new ZRPacketCheckVersionSend());
    }
    const char* className() const override { return "ZRPacketCheckVersionSend"; }

protected:
    ZRPacketCheckVersionSend() : ZRPacketSendBase(ZRCommand::CheckVersion, kResponsible | kAuthorizationRequired) {}
};
