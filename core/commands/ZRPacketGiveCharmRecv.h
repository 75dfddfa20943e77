/*
 * Announces the result of giving charm under the kSendCharm names, chosen by status; it keeps no
 * record of the receiver.
 */
#pragma once

#include "core/commands/ZRCommandNotifications.h"
#include "core/packets/ZRPacketRecvBase.h"

// Reply to charm given (command 70).
class ZRPacketGiveCharmRecv : public ZRPacketRecvBase {
public:
    std::optional<std::string> notificationName() const override {
        return status() == 0 ? ZRNotificationName::kSendCharmOK : ZRNotificationName::kSendCharmFailed;
    }
    const char* className() const override { return "ZRPacketGiveCharmRecv"; }
};
