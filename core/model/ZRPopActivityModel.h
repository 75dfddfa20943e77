#pragma once

#include "core/model/ZRActivityModel.h"

#include <memory>

// Popular videos of the day (pop type 0), the week (1) or nearby (any other), filtered by gender, after a fix.
class ZRPopActivityModel : public ZRActivityModel {
public:
    static std::shared_ptr<ZRPopActivityModel> initWithPopType(std::int32_t popType) {
        return make<ZRPopActivityModel>(popType);
    }
    std::shared_ptr<ZRPacketQueryRecordsSend> queryPacket() override;
    std::int32_t popType() const { return mPopType; }
    const char* className() const override { return "ZRPopActivityModel"; }

public:
    // Made through the init functions.
    explicit ZRPopActivityModel(std::int32_t popType) : mPopType(popType) {
        mNeedsLocating = true;
        // The popular videos nearby exist for the position; those of the day and the week only show distances.
        mRequiresPosition = popType != 0 && popType != 1;
    }

private:
    std::int32_t mPopType;
};
