/*
 * Lets the base class read the users out of a praise reply and names the notification for either
 * outcome.
 */
#pragma once

#include "core/commands/ZRCommandNotifications.h"
#include "core/commands/ZRPacketQueryRecordsRecv.h"

// Users who praised a video (command 8).
class ZRPacketPraiseStatisticsRecv : public ZRPacketQueryRecordsRecv {
public:
    std::optional<std::string> notificationName() const override {
        return status() == 0 ? ZRNotificationName::kPraiseStatisticsOK : ZRNotificationName::kPraiseStatisticsFailed;
    }
    ZRRecordKind classForRecord() const override { return ZRRecordKind::ZRUser; }
    // The records are users, yet their list does not sit under the base's default "userList".
    const char* recordKey() const override { return "flowerList"; }
    const char* className() const override { return "ZRPacketPraiseStatisticsRecv"; }
};
