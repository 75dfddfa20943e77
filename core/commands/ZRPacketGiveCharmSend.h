/*
 * Carries the id of the user who gets the charm; no amount is part of the request.
 */
#pragma once

#include "core/packets/ZRCommand.h"
#include "core/packets/ZRPacketSendBase.h"

#include <cstdint>
#include <memory>

// Gives charm to a user (command 70).
class ZRPacketGiveCharmSend : public ZRPacketSendBase {
public:
    static std::shared_ptr<ZRPacketGiveCharmSend> create() {
        return std::shared_ptr<ZRPacketGiveCharmSend>(new ZRPacketGiveCharmSend());
    }
    std::shared_ptr<pf::Dictionary> packetBody() const override;
    const char* className() const override { return "ZRPacketGiveCharmSend"; }

    std::uint32_t userId() const { return mUserId; }
    void setUserId(std::uint32_t value) { mUserId = value; }

protected:
    ZRPacketGiveCharmSend() : ZRPacketSendBase(ZRCommand::GiveCharm, kResponsible | kAuthorizationRequired) {}

private:
    // Held unsigned like the other user ids but cast to a signed integer for the body; 0 goes out
    // unless setUserId() was called.
    std::uint32_t mUserId = 0;
};
