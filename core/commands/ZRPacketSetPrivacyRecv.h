/*
 * Announces whether the privacy change went through, judging by the status alone; the reply does
 * not hand back the switch values.
 */
#pragma once

#include "core/commands/ZRCommandNotifications.h"
#include "core/packets/ZRPacketRecvBase.h"

// Reply to the privacy switches (command 34).
class ZRPacketSetPrivacyRecv : public ZRPacketRecvBase {
public:
    std::optional<std::string> notificationName() const override {
        return status() == 0 ? ZRNotificationName::kSetPrivacyOK : ZRNotificationName::kSetPrivacyFailed;
    }
    const char* className() const override { return "ZRPacketSetPrivacyRecv"; }
};
