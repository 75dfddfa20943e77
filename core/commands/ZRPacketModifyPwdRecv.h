/*
 * Turns the reply's status into one of two notification names: 0 announces success, any other
 * value failure. The class reads nothing else from the reply and keeps no data.
 */
#pragma once

#include "core/commands/ZRCommandNotifications.h"
#include "core/packets/ZRPacketRecvBase.h"

// Reply to a password change (command 27).
class ZRPacketModifyPwdRecv : public ZRPacketRecvBase {
public:
    std::optional<std::string> notificationName() const override {
        return status() == 0 ? ZRNotificationName::kModifyPasswordOK : ZRNotificationName::kModifyPasswordFail;
    }
    const char* className() const override { return "ZRPacketModifyPwdRecv"; }
};
