#pragma once

#include "core/commands/ZRCommandNotifications.h"
#include "core/packets/ZRPacketRecvBase.h"

// A user looked up by nick name (command 41): whenever the reply has a "response", the user record of its
// "userInfo" (an empty user when the key is missing).
class ZRPacketSearchByNameRecv : public ZRPacketRecvBase {
public:
    bool initWithDictionary(const std::shared_ptr<pf::Dictionary>& dict) override;
    std::optional<std::string> notificationName() const override {
        return status() == 0 ? ZRNotificationName::kSearchByNameOK : ZRNotificationName::kSearchByNameFailed;
    }
    const char* className() const override { return "ZRPacketSearchByNameRecv"; }

    const pf::Id& userInfo() const { return mUserInfo; }

private:
    pf::Id mUserInfo;
};
