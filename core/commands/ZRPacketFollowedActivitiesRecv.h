/*
 * Makes user records, not video records, of the reply's list.
 */
#pragma once

#include "core/commands/ZRCommandNotifications.h"
#include "core/commands/ZRPacketQueryRecordsRecv.h"

// Followed users with their videos (command 23).
class ZRPacketFollowedActivitiesRecv : public ZRPacketQueryRecordsRecv {
public:
    std::optional<std::string> notificationName() const override {
        return status() == 0 ? ZRNotificationName::kFollowedActivitiesOK
                             : ZRNotificationName::kFollowedActivitiesFailed;
    }
    // Only the record kind is overridden; recordKey() stays with the base class, unlike in the
    // dislike list, which names its own key.
    ZRRecordKind classForRecord() const override { return ZRRecordKind::ZRUser; }
    const char* className() const override { return "ZRPacketFollowedActivitiesRecv"; }
};
