#pragma once

#include "core/model/ZRActivityModel.h"

#include <memory>

// The local chart of videos. Page size 21, after a position fix; nothing is asked for without one.
class ZRLocalChartModel : public ZRActivityModel {
public:
    static std::shared_ptr<ZRLocalChartModel> init() { return make<ZRLocalChartModel>(); }
    std::shared_ptr<ZRPacketQueryRecordsSend> queryPacket() override;
    const char* className() const override { return "ZRLocalChartModel"; }

public:
    // Made through the init functions.
    ZRLocalChartModel() {
        mPageSize = 21;
        mNeedsLocating = true;
        mRequiresPosition = true;
    }
};
