/*
 * Declares ZRUser as its record kind and turns the reply's status into one of the two nearby-users
 * names.
 */
#pragma once

#include "core/commands/ZRCommandNotifications.h"
#include "core/commands/ZRPacketQueryRecordsRecv.h"

// Older twin of the nearby users reply; nothing builds it.
class ZRPacketSurroundingUsersRecv : public ZRPacketQueryRecordsRecv {
public:
    // A nonzero status, whatever its value, ends in the failed name.
    std::optional<std::string> notificationName() const override {
        return status() == 0 ? ZRNotificationName::kNearByUsersOK : ZRNotificationName::kNearByUsersFailed;
    }
    ZRRecordKind classForRecord() const override { return ZRRecordKind::ZRUser; }
    const char* className() const override { return "ZRPacketSurroundingUsersRecv"; }
};
