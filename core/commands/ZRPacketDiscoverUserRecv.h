#pragma once

#include "core/commands/ZRCommandNotifications.h"
#include "core/packets/ZRPacketRecvBase.h"

// One nearby user for the encounter screen (command 69): the user record of the reply's "userInfo" object, when
// there is one.
class ZRPacketDiscoverUserRecv : public ZRPacketRecvBase {
public:
    bool initWithDictionary(const std::shared_ptr<pf::Dictionary>& dict) override;
    std::optional<std::string> notificationName() const override {
        return status() == 0 ? ZRNotificationName::kDiscoverUserOK : ZRNotificationName::kDiscoverUserFailed;
    }
    const char* className() const override { return "ZRPacketDiscoverUserRecv"; }

    const pf::Id& user() const { return mUser; }

private:
    pf::Id mUser;
};
