/*
 * Selects whose followed users to list and leaves paging and coordinate to the base class; its
 * body has the same keys as a fans list request.
 */
#pragma once

#include "core/commands/ZRPacketQueryRecordsSend.h"
#include "core/packets/ZRCommand.h"

#include <cstdint>
#include <memory>

// The users a user follows, page by page (command 19).
class ZRPacketFollowListSend : public ZRPacketQueryRecordsSend {
public:
    static std::shared_ptr<ZRPacketFollowListSend> create() {
        return std::shared_ptr<ZRPacketFollowListSend>(new ZRPacketFollowListSend());
    }
    std::shared_ptr<pf::Dictionary> packetBody() const override;
    const char* className() const override { return "ZRPacketFollowListSend"; }

    std::uint32_t userId() const { return mUserId; }
    void setUserId(std::uint32_t value) { mUserId = value; }

protected:
    // The command constant is FollowingList although the class says FollowList; the command sets
    // this request apart from FansList.
    ZRPacketFollowListSend()
        : ZRPacketQueryRecordsSend(ZRCommand::FollowingList, kResponsible | kAuthorizationRequired) {}

private:
    std::uint32_t mUserId = 0;
};
