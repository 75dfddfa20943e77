/*
 * Reports how a profile video deletion ended: the inherited status alone picks the name, 0 for
 * success and any other value, negative ones included, for failure.
 */
#pragma once

#include "core/commands/ZRCommandNotifications.h"
#include "core/packets/ZRPacketRecvBase.h"

// Reply to a deleted profile video (command 68).
class ZRPacketDeletePersonalVideoRecv : public ZRPacketRecvBase {
public:
    std::optional<std::string> notificationName() const override {
        return status() == 0 ? ZRNotificationName::kDeletePersonalVideoOK
                             : ZRNotificationName::kDeletePersonalVideoFailed;
    }
    const char* className() const override { return "ZRPacketDeletePersonalVideoRecv"; }
};
