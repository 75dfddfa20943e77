#pragma once

#include "core/commands/ZRCommandNotifications.h"
#include "core/commands/ZRPacketQueryRecordsRecv.h"

// One user's videos (command 6) with the user's record. The record is the non-empty "userInfo" object of the
// reply; without one, a reply attached to its request names at least the user asked about ({"userId": id}), so
// failures and locally made replies still tell the user record which user they concern.
class ZRPacketUserActivitiesRecv : public ZRPacketQueryRecordsRecv {
public:
    bool initWithDictionary(const std::shared_ptr<pf::Dictionary>& dict) override;
    std::optional<std::string> notificationName() const override {
        return status() == 0 ? ZRNotificationName::kUserActivitiesOK : ZRNotificationName::kUserActivitiesFailed;
    }
    ZRRecordKind classForRecord() const override { return ZRRecordKind::ZRMovie; }
    const char* recordKey() const override { return "videoList"; }
    const char* className() const override { return "ZRPacketUserActivitiesRecv"; }

    // Null when the reply carried none and it answers no user-activities request.
    std::shared_ptr<pf::Dictionary> userInfo() const;

private:
    std::shared_ptr<pf::Dictionary> mUserInfo;
    mutable std::shared_ptr<pf::Dictionary> mRequestUserInfo;
};
