#pragma once

#include "core/commands/ZRCommandNotifications.h"
#include "core/packets/ZRPacketRecvBase.h"

// A user's profile (command 5): the "userInfo" object of the reply, unchanged, for the user record to read.
class ZRPacketUserProfileRecv : public ZRPacketRecvBase {
public:
    bool initWithDictionary(const std::shared_ptr<pf::Dictionary>& dict) override;
    std::optional<std::string> notificationName() const override {
        return status() == 0 ? ZRNotificationName::kGetUserInfoOK : ZRNotificationName::kGetUserInfoFailed;
    }
    const char* className() const override { return "ZRPacketUserProfileRecv"; }

    // Null when the reply carried no "userInfo" object.
    const std::shared_ptr<pf::Dictionary>& userInfo() const { return mUserInfo; }

private:
    std::shared_ptr<pf::Dictionary> mUserInfo;
};
