/*
 * Names ZRUser as the kind of its records and leaves the other record handling to the query base
 * class.
 */
#pragma once

#include "core/commands/ZRCommandNotifications.h"
#include "core/commands/ZRPacketQueryRecordsRecv.h"

// Older twin of the nearby videos reply; nothing builds it.
class ZRPacketSurroundingActivitiesRecv : public ZRPacketQueryRecordsRecv {
public:
    // Picks between the two nearby-video names: OK for status 0, failed for the rest.
    std::optional<std::string> notificationName() const override {
        return status() == 0 ? ZRNotificationName::kGetNearbyVideoOK : ZRNotificationName::kGetNearbyVideoFailed;
    }
    ZRRecordKind classForRecord() const override { return ZRRecordKind::ZRUser; }
    const char* className() const override { return "ZRPacketSurroundingActivitiesRecv"; }
};
