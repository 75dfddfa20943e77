#pragma once

#include "core/commands/ZRCommandNotifications.h"
#include "core/commands/ZRPacketRelationChangeRecv.h"

// Reply to a follow (command 12): the user and the relation now.
class ZRPacketAddFollowingRecv : public ZRPacketRelationChangeRecv {
public:
    std::optional<std::string> notificationName() const override {
        return status() == 0 ? ZRNotificationName::kAddFollowOK : ZRNotificationName::kAddFollowFail;
    }
    const char* className() const override { return "ZRPacketAddFollowingRecv"; }
};
