#pragma once

#include "core/model/KMRecordModel.h"

#include <memory>

// The signed-in user's black list. Page size 21.
class ZRBlackListModel : public KMRecordModel {
public:
    static std::shared_ptr<ZRBlackListModel> init() { return make<ZRBlackListModel>(); }
    std::shared_ptr<ZRPacketQueryRecordsSend> queryPacket() override;
    const char* className() const override { return "ZRBlackListModel"; }

public:
    // Made through the init functions.
    ZRBlackListModel() {
        mPageSize = 21;
        mNeedsLocating = false;
    }
};
