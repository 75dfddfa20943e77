/*
 * Looks up one user by id, yet builds on the paged request, so page, page size and coordinate go
 * out too.
 */
#pragma once

#include "core/commands/ZRPacketQueryRecordsSend.h"
#include "core/packets/ZRCommand.h"

#include <cstdint>
#include <memory>

// Finds a user by id (command 20).
class ZRPacketFindUserSend : public ZRPacketQueryRecordsSend {
public:
    static std::shared_ptr<ZRPacketFindUserSend> create() {
        return std::shared_ptr<ZRPacketFindUserSend>(new ZRPacketFindUserSend());
    }
    std::shared_ptr<pf::Dictionary> packetBody() const override;
    const char* className() const override { return "ZRPacketFindUserSend"; }

    std::uint32_t userId() const { return mUserId; }
    void setUserId(std::uint32_t value) { mUserId = value; }

protected:
    // Passes kExclusive, which the otherwise similar fans and follow list requests leave out.
    ZRPacketFindUserSend()
        : ZRPacketQueryRecordsSend(ZRCommand::FindUser, kResponsible | kAuthorizationRequired | kExclusive) {}

private:
    std::uint32_t mUserId = 0;
};
