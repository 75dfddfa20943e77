/*
 * Asks about the user named by setReceiverId(); the id is read when packetBody() runs, not at
 * creation.
 */
#pragma once

#include "core/packets/ZRCommand.h"
#include "core/packets/ZRPacketSendBase.h"

#include <cstdint>
#include <memory>

// The black-list relation to a user (command 76).
class ZRPacketBlackStateSend : public ZRPacketSendBase {
public:
    static std::shared_ptr<ZRPacketBlackStateSend> create() {
        // A plain new, because std::make_shared could not reach the protected constructor.
        return std::shared_ptr<ZRPacketBlackStateSend>(new ZRPacketBlackStateSend());
    }
    std::shared_ptr<pf::Dictionary> packetBody() const override;
    const char* className() const override { return "ZRPacketBlackStateSend"; }

    std::int32_t receiverId() const { return mReceiverId; }
    void setReceiverId(std::int32_t value) { mReceiverId = value; }

protected:
    ZRPacketBlackStateSend() : ZRPacketSendBase(ZRCommand::BlackState, kResponsible | kAuthorizationRequired) {}

private:
    // Already signed, so it goes to addInt() unconverted; 0 until set.
    std::int32_t mReceiverId = 0;
};
