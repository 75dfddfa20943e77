/*
 * Holds the id of the user to follow until packetBody() writes it into the request.
 */
#pragma once

#include "core/packets/ZRCommand.h"
#include "core/packets/ZRPacketSendBase.h"

#include <cstdint>
#include <memory>

// Follows a user (command 12).
class ZRPacketAddFollowingSend : public ZRPacketSendBase {
public:
    static std::shared_ptr<ZRPacketAddFollowingSend> create() {
        // Uses new because the protected constructor is out of reach for std::make_shared.
        return std::shared_ptr<ZRPacketAddFollowingSend>(new ZRPacketAddFollowingSend());
    }
    std::shared_ptr<pf::Dictionary> packetBody() const override;
    const char* className() const override { return "ZRPacketAddFollowingSend"; }

    std::uint32_t followingId() const { return mFollowingId; }
    void setFollowingId(std::uint32_t value) { mFollowingId = value; }

protected:
    ZRPacketAddFollowingSend() : ZRPacketSendBase(ZRCommand::AddFollowing, kResponsible | kAuthorizationRequired) {}

private:
    // 0 until setFollowingId() is called; a body built earlier carries that 0.
    std::uint32_t mFollowingId = 0;
};
