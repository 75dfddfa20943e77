#pragma once

#include "core/commands/ZRCommandNotifications.h"
#include "core/packets/ZRPacketRecvBase.h"

// The signed-in user's follow and fans counts (command 18). While the reply is built, the counts present in
// "response" are applied to the signed-in user on the main thread, whatever the status; the reply announces
// itself only on success.
class ZRPacketFollowFansCountRecv : public ZRPacketRecvBase {
public:
    bool initWithDictionary(const std::shared_ptr<pf::Dictionary>& dict) override;
    std::optional<std::string> notificationName() const override {
        if (status() == 0) return ZRNotificationName::kFollowFansCountOK;
        return std::nullopt;
    }
    const char* className() const override { return "ZRPacketFollowFansCountRecv"; }
};
