#pragma once

#include "core/commands/ZRCommandNotifications.h"
#include "core/packets/ZRPacketRecvBase.h"

#include <cstdint>

// Reply to an unfollow (command 13): the user and the relation now.
class ZRPacketCancelFollowRecv : public ZRPacketRecvBase {
public:
    bool initWithDictionary(const std::shared_ptr<pf::Dictionary>& dict) override;
    std::optional<std::string> notificationName() const override {
        return status() == 0 ? ZRNotificationName::kCancelFollowOK : ZRNotificationName::kCancelFollowFail;
    }
    const char* className() const override { return "ZRPacketCancelFollowRecv"; }

    std::uint32_t friendId() const { return mFriendId; }
    void setFriendId(std::uint32_t value) { mFriendId = value; }
    std::uint32_t relation() const { return mRelation; }
    void setRelation(std::uint32_t value) { mRelation = value; }

private:
    std::uint32_t mFriendId = 0;
    std::uint32_t mRelation = 0;
};
