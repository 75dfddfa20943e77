#pragma once

#include "core/model/ZRActivityModel.h"

#include <cstdint>
#include <memory>

// The videos of one campaign theme ("themeId"), after a fix.
class KMCampaignActivitiesModel : public ZRActivityModel {
public:
    static std::shared_ptr<KMCampaignActivitiesModel> init() { return make<KMCampaignActivitiesModel>(); }
    std::shared_ptr<ZRPacketQueryRecordsSend> queryPacket() override;
    std::uint32_t campaignId() const { return mCampaignId; }
    void setCampaignId(std::uint32_t campaignId) { mCampaignId = campaignId; }
    const char* className() const override { return "KMCampaignActivitiesModel"; }

public:
    // Made through the init functions.
    KMCampaignActivitiesModel() { mNeedsLocating = true; }

private:
    std::uint32_t mCampaignId = 0;
};
