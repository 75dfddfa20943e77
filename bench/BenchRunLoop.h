#pragma once

#include <functional>

#include "platform/base/Clock.h"
#include "platform/base/RunLoop.h"

// Runs the main run loop until the condition holds or `seconds` have passed, looking at the condition after every
// event handled (and at least every 10 ms), with `each` run after each look; answers the condition.
inline bool benchRunMainUntil(const std::function<bool()>& condition, double seconds,
                              const std::function<void()>& each = {}) {
    const double end = pf::Clock::monotonicTime() + seconds;
    while (!condition()) {
        if (pf::Clock::monotonicTime() >= end) {
            return false;
        }
        pf::RunLoop::main()->runMode(pf::kDefaultRunLoopMode, pf::Clock::currentTime() + 0.01, true);
        if (each) {
            each();
        }
    }
    return true;
}
