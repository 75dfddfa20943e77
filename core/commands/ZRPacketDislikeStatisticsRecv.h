/*
 * Tells the paged-list base class to build user records from the reply's "badReviewList".
 */
#pragma once

#include "core/commands/ZRCommandNotifications.h"
#include "core/commands/ZRPacketQueryRecordsRecv.h"

// Users who disliked a video (command 54); announced under the names of command 8.
class ZRPacketDislikeStatisticsRecv : public ZRPacketQueryRecordsRecv {
public:
    // The names are shared with the praise list, so an observer must look at the packet itself to
    // tell the two apart.
    std::optional<std::string> notificationName() const override {
        return status() == 0 ? ZRNotificationName::kPraiseStatisticsOK : ZRNotificationName::kPraiseStatisticsFailed;
    }
    ZRRecordKind classForRecord() const override { return ZRRecordKind::ZRUser; }
    const char* recordKey() const override { return "badReviewList"; }
    const char* className() const override { return "ZRPacketDislikeStatisticsRecv"; }
};
