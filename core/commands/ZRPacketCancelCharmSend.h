/*
 * Carries the id of the user concerned from setUserId() to packetBody(), which does the naming and
 * the cast.
 */
#pragma once

#include "core/packets/ZRCommand.h"
#include "core/packets/ZRPacketSendBase.h"

#include <cstdint>
#include <memory>

// Takes the charm given to a user back (command 71).
class ZRPacketCancelCharmSend : public ZRPacketSendBase {
public:
    static std::shared_ptr<ZRPacketCancelCharmSend> create() {
        // Uses new inside the class, where the protected constructor can be called.
        return std::shared_ptr<ZRPacketCancelCharmSend>(new ZRPacketCancelCharmSend());
    }
    std::shared_ptr<pf::Dictionary> packetBody() const override;
    const char* className() const override { return "ZRPacketCancelCharmSend"; }

    std::uint32_t userId() const { return mUserId; }
    void setUserId(std::uint32_t value) { mUserId = value; }

protected:
    ZRPacketCancelCharmSend() : ZRPacketSendBase(ZRCommand::CancelCharm, kResponsible | kAuthorizationRequired) {}

private:
    // 0 until setUserId() is called, and sent as 0 if it never is.
    std::uint32_t mUserId = 0;
};
