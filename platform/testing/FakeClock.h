#pragma once

#include <memory>
#include <mutex>

#include "platform/foundation/Clock.h"

namespace pf {

// A virtual clock for tests: time moves only through set() and advance(), and every move wakes every run loop so
// that timers that came due fire (on their own threads).
class FakeClock : public Clock {
public:
    // 2014-01-01 00:00:00 GMT: a fixed, realistic start for tests.
    static constexpr double kDefaultStart = 410227200.0;

    explicit FakeClock(double start = kDefaultStart);

    // Makes a fake clock and installs it as the shared clock.
    static std::shared_ptr<FakeClock> install(double start = kDefaultStart);

    double now() const override;
    bool isVirtual() const override { return true; }

    void set(double time);
    void advance(double seconds);

private:
    mutable std::mutex mMutex;
    double mNow;
};

} // namespace pf
