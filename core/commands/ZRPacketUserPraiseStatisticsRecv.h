/*
 * Tells the query base class where the list is and what kind of records it holds, and names the
 * outcome for listeners.
 */
#pragma once

#include "core/commands/ZRCommandNotifications.h"
#include "core/commands/ZRPacketQueryRecordsRecv.h"

// Users who praised any video of a user (command 75).
class ZRPacketUserPraiseStatisticsRecv : public ZRPacketQueryRecordsRecv {
public:
    std::optional<std::string> notificationName() const override {
        return status() == 0 ? ZRNotificationName::kUserPraiseStatisticsOK
                             : ZRNotificationName::kUserPraiseStatisticsFailed;
    }
    ZRRecordKind classForRecord() const override { return ZRRecordKind::ZRUser; }
    // Must match the reply's key for the list; ZRPacketUserActivitiesRecv uses "videoList" in the
    // same place.
    const char* recordKey() const override { return "praiseList"; }
    const char* className() const override { return "ZRPacketUserPraiseStatisticsRecv"; }
};
