#pragma once

#include "core/commands/ZRCommandNotifications.h"
#include "core/packets/ZRPacketRecvBase.h"

// Reply to taking a user off the black list (command 29).
class ZRPacketCancelBlackListRecv : public ZRPacketRecvBase {
public:
    std::optional<std::string> notificationName() const override {
        return status() == 0 ? ZRNotificationName::kCancelBlackListOK : ZRNotificationName::kCancelBlackListFailed;
    }
    const char* className() const override { return "ZRPacketCancelBlackListRecv"; }
};
