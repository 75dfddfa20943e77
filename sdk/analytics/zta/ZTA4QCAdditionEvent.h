#pragma once

#include "sdk/analytics/zta/ZTA4QCEvent.h"

// The event that carries the QQ account ("qq") of the settings.
class ZTA4QCAdditionEvent : public ZTA4QCEvent {
public:
    static constexpr std::int32_t kType = 1001;
    std::int32_t getType() const override { return kType; }
    void encode(pf::MutableDictionary& dictionary) const override;
};
