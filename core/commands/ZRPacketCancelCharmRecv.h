/*
 * Adds a notification name to the base reply and keeps no data of its own.
 */
#pragma once

#include "core/commands/ZRCommandNotifications.h"
#include "core/packets/ZRPacketRecvBase.h"

// Reply to charm taken back (command 71).
class ZRPacketCancelCharmRecv : public ZRPacketRecvBase {
public:
    std::optional<std::string> notificationName() const override {
        // Tests for 0 alone, so positive and negative statuses both give the failed name.
        return status() == 0 ? ZRNotificationName::kCancelCharmOK : ZRNotificationName::kCancelCharmFailed;
    }
    const char* className() const override { return "ZRPacketCancelCharmRecv"; }
};
