/*
 * Adds the user whose fans are listed to a paged request; page, page size and coordinate live in
 * the base class.
 */
#pragma once

#include "core/commands/ZRPacketQueryRecordsSend.h"
#include "core/packets/ZRCommand.h"

#include <cstdint>
#include <memory>

// The fans of a user, page by page (command 22).
class ZRPacketFansListSend : public ZRPacketQueryRecordsSend {
public:
    static std::shared_ptr<ZRPacketFansListSend> create() {
        return std::shared_ptr<ZRPacketFansListSend>(new ZRPacketFansListSend());
    }
    std::shared_ptr<pf::Dictionary> packetBody() const override;
    const char* className() const override { return "ZRPacketFansListSend"; }

    std::uint32_t userId() const { return mUserId; }
    void setUserId(std::uint32_t value) { mUserId = value; }

protected:
    ZRPacketFansListSend() : ZRPacketQueryRecordsSend(ZRCommand::FansList, kResponsible | kAuthorizationRequired) {}

private:
    // An explicit id is sent even for the signed-in user's own list, and nothing here fills it in
    // when it is left at 0.
    std::uint32_t mUserId = 0;
};
