#pragma once

#include "core/commands/ZRCommandNotifications.h"
#include "core/packets/ZRPacketRecvBase.h"

// Reply to a position report (command 15); success is announced under the empty name.
class ZRPacketUpdateLocationRecv : public ZRPacketRecvBase {
public:
    std::optional<std::string> notificationName() const override {
        return status() == 0 ? ZRNotificationName::kUpdateLocationOK : ZRNotificationName::kLocationFail;
    }
    const char* className() const override { return "ZRPacketUpdateLocationRecv"; }
};
