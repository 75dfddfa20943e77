#pragma once

#include "core/model/ZRActivityModel.h"

#include <memory>

// Videos near the device, filtered by gender and sorted by the sort type ("type", 0 at creation), after a fix;
// nothing is asked for without one.
class ZRNearbyActivityModel : public ZRActivityModel {
public:
    static std::shared_ptr<ZRNearbyActivityModel> init() { return make<ZRNearbyActivityModel>(); }
    std::shared_ptr<ZRPacketQueryRecordsSend> queryPacket() override;
    std::int32_t sortType() const { return mSortType; }
    void setSortType(std::int32_t sortType) { mSortType = sortType; }
    const char* className() const override { return "ZRNearbyActivityModel"; }

public:
    // Made through the init functions.
    ZRNearbyActivityModel() {
        mNeedsLocating = true;
        mRequiresPosition = true;
    }

private:
    std::int32_t mSortType = 0;
};
