#pragma once

#include <memory>
#include <mutex>

#include "platform/base/Clock.h"

namespace pf {

// A virtual clock for tests: time moves only through the calls below, and every move wakes every run loop so
// that timers that came due fire (on their own threads). The wall time and the monotonic time start equal and move
// together, except when the wall clock is stepped.
class FakeClock : public Clock {
public:
    // 2014-01-01 00:00:00 GMT: a fixed, realistic start for tests.
    static constexpr double kDefaultStart = 410227200.0;

    explicit FakeClock(double start = kDefaultStart);

    // Makes a fake clock and installs it as the shared clock.
    static std::shared_ptr<FakeClock> install(double start = kDefaultStart);

    double now() const override;
    double monotonicNow() const override;
    void readBoth(double& wall, double& monotonic) const override;
    bool isVirtual() const override { return true; }

    // Sets the wall time; a move forward passes on the monotonic clock as well, a move back is a step of the wall
    // clock only.
    void set(double time);
    // Lets `seconds` pass on both clocks.
    void advance(double seconds);
    // Lets time pass until the monotonic clock reads `time` (never backwards).
    void advanceMonotonicTo(double time);
    // Steps the wall clock by `seconds` (either way) while the monotonic clock stays, as a clock change does.
    void stepWallClock(double seconds);

private:
    mutable std::mutex mMutex;
    double mNow;
    double mMonotonic;
};

} // namespace pf
