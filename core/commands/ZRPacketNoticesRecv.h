/*
 * Tells the base class how to read a page of notices and which notification follows, chosen by
 * whether the status is 0.
 */
#pragma once

#include "core/commands/ZRCommandNotifications.h"
#include "core/commands/ZRPacketQueryRecordsRecv.h"

// Notices (command 36).
class ZRPacketNoticesRecv : public ZRPacketQueryRecordsRecv {
public:
    std::optional<std::string> notificationName() const override {
        return status() == 0 ? ZRNotificationName::kGetNoticesOK : ZRNotificationName::kGetNoticesFailed;
    }
    ZRRecordKind classForRecord() const override { return ZRRecordKind::ZRNotice; }
    // Replaces the base's "userList"; with the wrong key the page would come out without records.
    const char* recordKey() const override { return "dataList"; }
    const char* className() const override { return "ZRPacketNoticesRecv"; }
};
