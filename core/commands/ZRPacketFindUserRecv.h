#pragma once

#include "core/commands/ZRCommandNotifications.h"
#include "core/commands/ZRPacketQueryRecordsRecv.h"

// A user found by id (command 20): the paged list and, whenever the reply has a "response", the user record of
// its "userInfo" (an empty user, id 0, when the key is missing).
class ZRPacketFindUserRecv : public ZRPacketQueryRecordsRecv {
public:
    bool initWithDictionary(const std::shared_ptr<pf::Dictionary>& dict) override;
    std::optional<std::string> notificationName() const override {
        return status() == 0 ? ZRNotificationName::kFindUserOK : ZRNotificationName::kFindUserFail;
    }
    const char* className() const override { return "ZRPacketFindUserRecv"; }

    const pf::Id& user() const { return mUser; }
    void setUser(pf::Id user) { mUser = std::move(user); }

private:
    pf::Id mUser;
};
