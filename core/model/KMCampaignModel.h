#pragma once

#include "core/model/KMRecordModel.h"

#include <memory>

// The campaign themes. Page size 21.
class KMCampaignModel : public KMRecordModel {
public:
    static std::shared_ptr<KMCampaignModel> init() { return make<KMCampaignModel>(); }
    std::shared_ptr<ZRPacketQueryRecordsSend> queryPacket() override;
    const char* className() const override { return "KMCampaignModel"; }

public:
    // Made through the init functions.
    KMCampaignModel() {
        mPageSize = 21;
        mNeedsLocating = false;
    }
};
