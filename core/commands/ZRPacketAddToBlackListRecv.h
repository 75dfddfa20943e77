#pragma once

#include "core/commands/ZRCommandNotifications.h"
#include "core/packets/ZRPacketRecvBase.h"

// Reply to putting a user on the black list (command 14).
class ZRPacketAddToBlackListRecv : public ZRPacketRecvBase {
public:
    std::optional<std::string> notificationName() const override {
        return status() == 0 ? ZRNotificationName::kAddToBlackListOK : ZRNotificationName::kAddToBlackListFailed;
    }
    const char* className() const override { return "ZRPacketAddToBlackListRecv"; }
};
