/*
 * Carries one flag, set after create() and turned into a number by packetBody().
 */
#pragma once

#include "core/packets/ZRCommand.h"
#include "core/packets/ZRPacketSendBase.h"

#include <memory>

// Refuses (YES) or accepts chat messages from strangers (command 81).
class ZRPacketBlockStrangerMsgSend : public ZRPacketSendBase {
public:
    static std::shared_ptr<ZRPacketBlockStrangerMsgSend> create() {
        // Made with new, as the protected constructor cannot be called from std::make_shared.
        return std::shared_ptr<ZRPacketBlockStrangerMsgSend>(new ZRPacketBlockStrangerMsgSend());
    }
    std::shared_ptr<pf::Dictionary> packetBody() const override;
    const char* className() const override { return "ZRPacketBlockStrangerMsgSend"; }

    bool block() const { return mBlock; }
    void setBlock(bool value) { mBlock = value; }

protected:
    ZRPacketBlockStrangerMsgSend()
        : ZRPacketSendBase(ZRCommand::BlockStrangerMsg, kResponsible | kAuthorizationRequired) {}

private:
    // The default accepts strangers: a packet sent without setBlock() asks for 0, which is a real
    // setting and not "unchanged".
    bool mBlock = false;
};
