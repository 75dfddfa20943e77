#pragma once

#include <memory>

namespace pf {

// Seconds since the reference date, 2001-01-01 00:00:00 GMT.
using TimeInterval = double;

// Seconds from 1970-01-01 00:00:00 GMT to the reference date.
inline constexpr double kTimeIntervalBetween1970AndReferenceDate = 978307200.0;
// 4001-01-01 and 0001-01-01 00:00:00 GMT, the platform's far dates.
inline constexpr double kDistantFuture = 63113904000.0;
inline constexpr double kDistantPast = -63114076800.0;

// The one source of time of the app: timers, delayed calls, time-outs and dates all read Clock::shared().
// Tests install a virtual clock (pf::FakeClock in platform/testing) that moves only when told to.
//
// A clock gives two times. The wall time (now()) dates things: pf::Date, stored time stamps, the daily version
// check. The monotonic time only moves forward, at the rate time passes, whatever is done to the wall clock (a
// step by the network time service, a person setting the time): timers, delayed calls, run-loop limits and
// time-outs are scheduled on it, so a clock step neither fires them early nor stalls them.
class Clock {
public:
    virtual ~Clock() = default;

    // Seconds since the reference date (wall time).
    virtual double now() const = 0;
    // Seconds on the monotonic scale (its origin means nothing).
    virtual double monotonicNow() const = 0;
    // Both at one instant.
    virtual void readBoth(double& wall, double& monotonic) const {
        wall = now();
        monotonic = monotonicNow();
    }

    // True for a clock that moves only when told to. Run loops then never wait for time to pass: they sleep until
    // woken, and whoever moves the clock wakes them (RunLoop::wakeAll()).
    virtual bool isVirtual() const { return false; }

    // The clock in force (the system clock unless replaced). Safe from any thread.
    static std::shared_ptr<Clock> shared();
    // Replaces the clock in force; nullptr restores the system clock. Wakes every run loop.
    static void setShared(std::shared_ptr<Clock> clock);
    // The system's wall clock.
    static std::shared_ptr<Clock> system();

    // Shorthand for Clock::shared()->now().
    static double currentTime();
    // Shorthand for Clock::shared()->monotonicNow().
    static double monotonicTime();
    // The monotonic time at which the wall clock, as it stands now, reads `date`, and back. The far dates stay far.
    static double monotonicTimeForDate(double date);
    static double dateForMonotonicTime(double time);
};

// The machine's wall clock and its monotonic clock.
class SystemClock : public Clock {
public:
    double now() const override;
    double monotonicNow() const override;
};

} // namespace pf
