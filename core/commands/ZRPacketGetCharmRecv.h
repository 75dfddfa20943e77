#pragma once

#include "core/commands/ZRCommandNotifications.h"
#include "core/packets/ZRPacketRecvBase.h"

// The signed-in user's charm (command 78). While the reply is built, the signed-in user takes the values of the
// reply's "userInfo" object on the main thread.
class ZRPacketGetCharmRecv : public ZRPacketRecvBase {
public:
    bool initWithDictionary(const std::shared_ptr<pf::Dictionary>& dict) override;
    std::optional<std::string> notificationName() const override {
        return status() == 0 ? ZRNotificationName::kGetCharmOK : ZRNotificationName::kGetCharmFailed;
    }
    const char* className() const override { return "ZRPacketGetCharmRecv"; }
};
