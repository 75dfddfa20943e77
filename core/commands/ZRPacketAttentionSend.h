/*
 * Asks about one user, whose id is set after create() and read when packetBody() runs.
 */
#pragma once

#include "core/packets/ZRCommand.h"
#include "core/packets/ZRPacketSendBase.h"

#include <cstdint>
#include <memory>

// The follow relation to a user, seen from a chat (command 77).
class ZRPacketAttentionSend : public ZRPacketSendBase {
public:
    static std::shared_ptr<ZRPacketAttentionSend> create() {
        // Wraps a plain new, since std::make_shared cannot call a protected constructor.
        return std::shared_ptr<ZRPacketAttentionSend>(new ZRPacketAttentionSend());
    }
    std::shared_ptr<pf::Dictionary> packetBody() const override;
    const char* className() const override { return "ZRPacketAttentionSend"; }

    std::int32_t receiverId() const { return mReceiverId; }
    void setReceiverId(std::int32_t value) { mReceiverId = value; }

protected:
    ZRPacketAttentionSend() : ZRPacketSendBase(ZRCommand::Attention, kResponsible | kAuthorizationRequired) {}

private:
    // Signed, unlike the user ids of the follow requests, so it matches addInt() as it is.
    std::int32_t mReceiverId = 0;
};
