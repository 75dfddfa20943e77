#pragma once

#include "core/commands/ZRCommandNotifications.h"
#include "core/packets/ZRPacketRecvBase.h"

// Reply to the device token binding (command 57); one name for both outcomes.
class ZRPacketUploadDeviceTokenRecv : public ZRPacketRecvBase {
public:
    std::optional<std::string> notificationName() const override {
        return ZRNotificationName::kUploadDeviceTokenResponse;
    }
    const char* className() const override { return "ZRPacketUploadDeviceTokenRecv"; }
};
