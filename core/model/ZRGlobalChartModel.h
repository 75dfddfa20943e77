#pragma once

#include "core/model/ZRActivityModel.h"

#include <memory>

// The global chart of videos. Page size 21.
class ZRGlobalChartModel : public ZRActivityModel {
public:
    static std::shared_ptr<ZRGlobalChartModel> init() { return make<ZRGlobalChartModel>(); }
    std::shared_ptr<ZRPacketQueryRecordsSend> queryPacket() override;
    const char* className() const override { return "ZRGlobalChartModel"; }

public:
    // Made through the init functions.
    ZRGlobalChartModel() {
        mPageSize = 21;
        mNeedsLocating = false;
    }
};
