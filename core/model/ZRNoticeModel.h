#pragma once

#include "core/model/KMRecordModel.h"

#include <memory>

// The signed-in user's notices. Page size 20.
class ZRNoticeModel : public KMRecordModel {
public:
    static std::shared_ptr<ZRNoticeModel> init() { return make<ZRNoticeModel>(); }
    std::shared_ptr<ZRPacketQueryRecordsSend> queryPacket() override;
    const char* className() const override { return "ZRNoticeModel"; }

public:
    // Made through the init functions.
    ZRNoticeModel() {
        mPageSize = 20;
        mNeedsLocating = false;
    }
};
