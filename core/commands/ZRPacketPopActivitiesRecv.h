/*
 * Gives one reply class to three commands, so the notification name alone does not tell a listener
 * which of the three lists has arrived. Records are read from the base's default key.
 */
#pragma once

#include "core/commands/ZRCommandNotifications.h"
#include "core/commands/ZRPacketQueryRecordsRecv.h"

// Popular users with their videos (commands 74, 83 and 85).
class ZRPacketPopActivitiesRecv : public ZRPacketQueryRecordsRecv {
public:
    std::optional<std::string> notificationName() const override {
        return status() == 0 ? ZRNotificationName::kPopActivitiesOK : ZRNotificationName::kPopActivitiesFailed;
    }
    ZRRecordKind classForRecord() const override { return ZRRecordKind::ZRUser; }
    const char* className() const override { return "ZRPacketPopActivitiesRecv"; }
};
