/*
 * A request about one user: create() makes the packet, setPeerUserId() names the user, and
 * packetBody() supplies the body.
 */
#pragma once

#include "core/packets/ZRCommand.h"
#include "core/packets/ZRPacketSendBase.h"

#include <cstdint>
#include <memory>

// Puts a user on the black list (command 14).
class ZRPacketAddToBlackListSend : public ZRPacketSendBase {
public:
    static std::shared_ptr<ZRPacketAddToBlackListSend> create() {
        // The shared pointer takes over a plain new, as std::make_shared has no access to the
        // protected constructor.
        return std::shared_ptr<ZRPacketAddToBlackListSend>(new ZRPacketAddToBlackListSend());
    }
    std::shared_ptr<pf::Dictionary> packetBody() const override;
    const char* className() const override { return "ZRPacketAddToBlackListSend"; }

    std::uint32_t peerUserId() const { return mPeerUserId; }
    void setPeerUserId(std::uint32_t value) { mPeerUserId = value; }

protected:
    ZRPacketAddToBlackListSend() : ZRPacketSendBase(ZRCommand::AddToBlackList, kResponsible | kAuthorizationRequired) {}

private:
    // Starts at 0, so the peer has to be set before the packet is used.
    std::uint32_t mPeerUserId = 0;
};
