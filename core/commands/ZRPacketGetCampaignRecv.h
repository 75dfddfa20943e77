#pragma once

#include "core/commands/ZRCommandNotifications.h"
#include "core/packets/ZRPacketRecvBase.h"

// The current campaign of the banner view (command 52).
class ZRPacketGetCampaignRecv : public ZRPacketRecvBase {
public:
    bool initWithDictionary(const std::shared_ptr<pf::Dictionary>& dict) override;
    std::optional<std::string> notificationName() const override {
        return status() == 0 ? ZRNotificationName::kGetCampaignOK : ZRNotificationName::kGetCampaignFailed;
    }
    const char* className() const override { return "ZRPacketGetCampaignRecv"; }

    // The campaign record built from "activityInfo"; null without one.
    const pf::Id& campaign() const { return mCampaign; }

private:
    pf::Id mCampaign;
};
