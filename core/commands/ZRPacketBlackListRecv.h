/*
 * Tells the inherited record query to build users and picks the notification name from the status.
 */
#pragma once

#include "core/commands/ZRCommandNotifications.h"
#include "core/commands/ZRPacketQueryRecordsRecv.h"

// Users on the black list (command 28).
class ZRPacketBlackListRecv : public ZRPacketQueryRecordsRecv {
public:
    std::optional<std::string> notificationName() const override {
        return status() == 0 ? ZRNotificationName::kBlackListOK : ZRNotificationName::kBlackListFailed;
    }
    // Sets the record kind alone; the key the records are read from stays the inherited one.
    ZRRecordKind classForRecord() const override { return ZRRecordKind::ZRUser; }
    const char* className() const override { return "ZRPacketBlackListRecv"; }
};
