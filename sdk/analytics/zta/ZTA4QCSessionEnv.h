#pragma once

#include "sdk/analytics/zta/ZTA4QCEvent.h"

// The event that opens every session: the device and app environment ("ev"), the user type ("ut") and the
// configuration versions held ("cfg").
class ZTA4QCSessionEnv : public ZTA4QCEvent {
public:
    static constexpr std::int32_t kType = 2;
    std::int32_t getType() const override { return kType; }
    void encode(pf::MutableDictionary& dictionary) const override;
};
