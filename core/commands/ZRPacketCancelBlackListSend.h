/*
 * Names one user to take off the list; set the peer after create() and before packetBody() builds
 * the body.
 */
#pragma once

#include "core/packets/ZRCommand.h"
#include "core/packets/ZRPacketSendBase.h"

#include <cstdint>
#include <memory>

// Takes a user off the black list (command 29).
class ZRPacketCancelBlackListSend : public ZRPacketSendBase {
public:
    static std::shared_ptr<ZRPacketCancelBlackListSend> create() {
        // Calls new directly, since the protected constructor is closed to std::make_shared.
        return std::shared_ptr<ZRPacketCancelBlackListSend>(new ZRPacketCancelBlackListSend());
    }
    std::shared_ptr<pf::Dictionary> packetBody() const override;
    const char* className() const override { return "ZRPacketCancelBlackListSend"; }

    std::uint32_t peerUserId() const { return mPeerUserId; }
    void setPeerUserId(std::uint32_t value) { mPeerUserId = value; }

protected:
    ZRPacketCancelBlackListSend()
        : ZRPacketSendBase(ZRCommand::CancelBlackList, kResponsible | kAuthorizationRequired) {}

private:
    // Unsigned here and cast to signed in packetBody(); 0 until set.
    std::uint32_t mPeerUserId = 0;
};
