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
class Clock {
public:
    virtual ~Clock() = default;

    // Seconds since the reference date.
    virtual double now() const = 0;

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
};

// Wall-clock time of the machine.
class SystemClock : public Clock {
public:
    double now() const override;
};

} // namespace pf
