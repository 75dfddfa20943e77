#pragma once

#include "core/model/ZRActivityModel.h"

#include <memory>

// Videos of the users the signed-in user follows, filtered by gender. Page size 21, after a position fix.
class ZRFollowingActivityModel : public ZRActivityModel {
public:
    static std::shared_ptr<ZRFollowingActivityModel> init() { return make<ZRFollowingActivityModel>(); }
    std::shared_ptr<ZRPacketQueryRecordsSend> queryPacket() override;
    const char* className() const override { return "ZRFollowingActivityModel"; }

public:
    // Made through the init functions.
    ZRFollowingActivityModel() {
        mPageSize = 21;
        mNeedsLocating = true;
    }
};
