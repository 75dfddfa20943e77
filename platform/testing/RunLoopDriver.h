#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/testing/RealTimeWait.h"

namespace pf {

class Clock;
class FakeClock;
class RunLoop;

// Drives virtual time for a test. Made on the test's thread, it
// - makes that thread the main thread, with a fresh, empty main run loop;
// - installs a FakeClock as the shared clock (the previous clock comes back when the driver goes away).
//
// "Idle" means: every run loop of the process is asleep (or not running) with nothing ready in the mode it waits in,
// the main run loop has nothing ready in the default mode, and no operation-queue worker is busy. While waiting, the
// driver keeps running the main run loop, so work sent to the main thread (also with waitUntilDone) gets done.
class RunLoopDriver {
public:
    explicit RunLoopDriver(double start = 410227200.0);
    ~RunLoopDriver();
    RunLoopDriver(const RunLoopDriver&) = delete;
    RunLoopDriver& operator=(const RunLoopDriver&) = delete;

    FakeClock& clock() const { return *mClock; }
    double now() const;

    // Moves virtual time forward by `seconds`, step by step: to each timer's fire date in time order (across every
    // run loop), waiting for idle after each step, so every timer fires at its own virtual time and the work it
    // causes is done before the next one.
    void advance(double seconds);
    // Runs the main run loop until it has nothing ready (virtual time does not move).
    void drainMain();
    // Runs the main run loop in `mode` until it has nothing ready there (virtual time does not move).
    void drainMainInMode(const std::string& mode);
    // Moves virtual time forward by `seconds` in one step, then runs the main run loop in `mode` only: what came due
    // in that mode (or in the common modes, when it is one of them) runs, in fire-date order; the rest waits. This is
    // how a UI driver pumps a drag in the tracking mode.
    void stepInMode(double seconds, const std::string& mode);
    // Waits until idle (virtual time does not move); past the real-time safety limit it gives up with a message.
    void waitUntilIdle();
    // Runs the main run loop, and the rest of the process, until pred() holds (checked between passes). When the
    // process is idle and pred() still fails, waits briefly in real time for outside events (sockets served by other
    // threads), then moves virtual time to the next timer, but never more than virtualTimeout seconds past the
    // start; once there, answers false. With virtualTimeout 0 virtual time never moves and only outside events can
    // make pred() hold. Gives up (false) after realLimit seconds of real time: the safety limit by default.
    bool runMainUntil(const std::function<bool()>& pred, double virtualTimeout = 0,
                      double realLimit = realTimeSafetyLimit());

    // Real time (seconds) waited for outside events in runMainUntil before virtual time moves; 0.02 by default.
    void setIdleGrace(double realSeconds) { mIdleGrace = realSeconds; }

private:
    bool processIdle();
    void pumpMain();
    void waitForActivity(double realSeconds);

    std::shared_ptr<FakeClock> mClock;
    std::shared_ptr<Clock> mPreviousClock;
    std::shared_ptr<RunLoop> mMain;
    double mIdleGrace = 0.02;
};

} // namespace pf
