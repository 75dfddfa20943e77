/*
 * Supplies the user-list replies with their notification names and record kind, while the base
 * class does the parsing.
 */
#pragma once

#include "core/commands/ZRCommandNotifications.h"
#include "core/commands/ZRPacketQueryRecordsRecv.h"

// Users of the user lists (commands 4, 19, 21, 22, 90 and 91).
class ZRPacketNearbyUsersRecv : public ZRPacketQueryRecordsRecv {
public:
    std::optional<std::string> notificationName() const override {
        return status() == 0 ? ZRNotificationName::kNearByUsersOK : ZRNotificationName::kNearByUsersFailed;
    }
    // recordKey() is not overridden, so the list is read from the base's default key, "userList".
    ZRRecordKind classForRecord() const override { return ZRRecordKind::ZRUser; }
    const char* className() const override { return "ZRPacketNearbyUsersRecv"; }
};
