#pragma once

#include "core/commands/ZRCommandNotifications.h"
#include "core/commands/ZRPacketQueryRecordsRecv.h"

// Reply class of the fans list that no command is routed to.
class ZRPacketFansListRecv : public ZRPacketQueryRecordsRecv {
public:
    std::optional<std::string> notificationName() const override {
        return status() == 0 ? ZRNotificationName::kFansListOK : ZRNotificationName::kFansListFail;
    }
    ZRRecordKind classForRecord() const override { return ZRRecordKind::ZRUser; }
    const char* className() const override { return "ZRPacketFansListRecv"; }
};
