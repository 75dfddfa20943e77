/*
 * Reads nothing of its own from the reply: the inherited status alone decides the notification
 * name.
 */
#pragma once

#include "core/commands/ZRCommandNotifications.h"
#include "core/packets/ZRPacketRecvBase.h"

// Reply to the stranger-message switch (command 81).
class ZRPacketBlockStrangerMsgRecv : public ZRPacketRecvBase {
public:
    std::optional<std::string> notificationName() const override {
        // Status 0 means OK, anything else failed.
        return status() == 0 ? ZRNotificationName::kBlockStrangerMsgOK : ZRNotificationName::kBlockStrangerMsgFailed;
    }
    const char* className() const override { return "ZRPacketBlockStrangerMsgRecv"; }
};
