#pragma once

#include "core/model/ZRActivityModel.h"

#include <memory>

// Recommended videos. Page size 21, after a position fix.
class KMRecommendActivitiesModel : public ZRActivityModel {
public:
    static std::shared_ptr<KMRecommendActivitiesModel> init() { return make<KMRecommendActivitiesModel>(); }
    std::shared_ptr<ZRPacketQueryRecordsSend> queryPacket() override;
    const char* className() const override { return "KMRecommendActivitiesModel"; }

public:
    // Made through the init functions.
    KMRecommendActivitiesModel() {
        mPageSize = 21;
        mNeedsLocating = true;
    }
};
