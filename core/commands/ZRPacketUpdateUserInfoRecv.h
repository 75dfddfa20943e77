#pragma once

#include "core/commands/ZRCommandNotifications.h"
#include "core/packets/ZRPacketRecvBase.h"

// Reply to a profile change (command 26); one name for both outcomes.
class ZRPacketUpdateUserInfoRecv : public ZRPacketRecvBase {
public:
    std::optional<std::string> notificationName() const override { return ZRNotificationName::kModifyInfoResult; }
    const char* className() const override { return "ZRPacketUpdateUserInfoRecv"; }
};
