#pragma once

#include "core/commands/ZRCommandNotifications.h"
#include "core/commands/ZRPacketRelationChangeRecv.h"

// Reply to an unfollow (command 13): the user and the relation now.
class ZRPacketCancelFollowRecv : public ZRPacketRelationChangeRecv {
public:
    std::optional<std::string> notificationName() const override {
        return status() == 0 ? ZRNotificationName::kCancelFollowOK : ZRNotificationName::kCancelFollowFail;
    }
    const char* className() const override { return "ZRPacketCancelFollowRecv"; }
};
