#pragma once

#include "core/model/KMRecordModel.h"

#include <memory>

// The signed-in user's personal videos. Page size 24.
class ZRPersonalActivityModel : public KMRecordModel {
public:
    static std::shared_ptr<ZRPersonalActivityModel> init() { return make<ZRPersonalActivityModel>(); }
    std::shared_ptr<ZRPacketQueryRecordsSend> queryPacket() override;
    const char* className() const override { return "ZRPersonalActivityModel"; }

public:
    // Made through the init functions.
    ZRPersonalActivityModel() {
        mPageSize = 24;
        mNeedsLocating = false;
    }
};
