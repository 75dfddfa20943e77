/*
 * Mirrors the follow request: the same id field and flags, with the command number telling the two
 * apart.
 */
#pragma once

#include "core/packets/ZRCommand.h"
#include "core/packets/ZRPacketSendBase.h"

#include <cstdint>
#include <memory>

// Stops following a user (command 13).
class ZRPacketCancelFollowSend : public ZRPacketSendBase {
public:
    static std::shared_ptr<ZRPacketCancelFollowSend> create() {
        // The protected constructor rules out std::make_shared, hence the plain new.
        return std::shared_ptr<ZRPacketCancelFollowSend>(new ZRPacketCancelFollowSend());
    }
    std::shared_ptr<pf::Dictionary> packetBody() const override;
    const char* className() const override { return "ZRPacketCancelFollowSend"; }

    std::uint32_t followingId() const { return mFollowingId; }
    void setFollowingId(std::uint32_t value) { mFollowingId = value; }

protected:
    ZRPacketCancelFollowSend() : ZRPacketSendBase(ZRCommand::CancelFollow, kResponsible | kAuthorizationRequired) {}

private:
    // Read when packetBody() runs, so a later setFollowingId() does not alter a body already
    // built.
    std::uint32_t mFollowingId = 0;
};
