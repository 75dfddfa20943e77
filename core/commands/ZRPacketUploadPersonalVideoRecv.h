/*
 * Reports through its notification name whether the profile video was accepted, and adds no data
 * of its own.
 */
#pragma once

#include "core/commands/ZRCommandNotifications.h"
#include "core/packets/ZRPacketRecvBase.h"

// Reply to a new profile video (command 66).
class ZRPacketUploadPersonalVideoRecv : public ZRPacketRecvBase {
public:
    // Only status 0 leads to the OK name.
    std::optional<std::string> notificationName() const override {
        return status() == 0 ? ZRNotificationName::kUploadPersonalVideoOK
                             : ZRNotificationName::kUploadPersonalVideoFailed;
    }
    const char* className() const override { return "ZRPacketUploadPersonalVideoRecv"; }
};
