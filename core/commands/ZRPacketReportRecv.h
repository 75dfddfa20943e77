/*
 * Announces the outcome of a report from the status alone: 0 is success, any other value failure;
 * no further data is kept.
 */
#pragma once

#include "core/commands/ZRCommandNotifications.h"
#include "core/packets/ZRPacketRecvBase.h"

// Reply to a report (command 51).
class ZRPacketReportRecv : public ZRPacketRecvBase {
public:
    std::optional<std::string> notificationName() const override {
        return status() == 0 ? ZRNotificationName::kReportOK : ZRNotificationName::kReportFailed;
    }
    const char* className() const override { return "ZRPacketReportRecv"; }
};
