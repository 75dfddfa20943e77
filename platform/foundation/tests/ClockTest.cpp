/*
 * Checks the system clock, the replaceable shared clock, and a fake clock that keeps wall time and
 * monotonic time apart. Ordinary advances move both times, while a wall-clock step moves only the
 * first. The last test builds on that: timers and delayed calls on the run loop must follow
 * monotonic time, so a step of an hour changes their dates but not their waits.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"
#include "platform/testing/FakeClock.h"
#include "platform/testing/RunLoopDriver.h"

using namespace pf;

TEST(ClockTest, SystemClockCountsFromTheReferenceDate) {
    // std::time counts from 1970, while the clock counts from the start of 2001, 978307200 seconds
    // later. The tolerance below covers the whole-second result of std::time and the gap between
    // the two readings.
    double expected = static_cast<double>(std::time(nullptr)) - 978307200.0;
    EXPECT_NEAR(Clock::system()->now(), expected, 5.0);
    EXPECT_FALSE(Clock::system()->isVirtual());
}

TEST(ClockTest, SharedClockCanBeReplacedAndRestored) {
    auto fake = FakeClock::install(100.0);
    EXPECT_EQ(Clock::shared(), fake);
    EXPECT_EQ(Clock::currentTime(), 100.0);
    fake->advance(2.5);
    EXPECT_EQ(Clock::currentTime(), 102.5);
    fake->set(50.0);
    EXPECT_EQ(Clock::currentTime(), 50.0);
    Clock::setShared(nullptr);
    EXPECT_EQ(Clock::shared(), Clock::system());
}

TEST(ClockTest, TheFakeClockMovesWallAndMonotonicTimeTogetherExceptInAStep) {
    FakeClock clock(1000.0);
    clock.advance(5);
    EXPECT_EQ(clock.now(), 1005.0);
    EXPECT_EQ(clock.monotonicNow(), 1005.0);
    clock.stepWallClock(-3600);
    EXPECT_EQ(clock.now(), 1005.0 - 3600);
    EXPECT_EQ(clock.monotonicNow(), 1005.0);
    // The wall clock stands at 1005 - 3600 = -2595, so setting it to 0 is 2595 seconds forward and
    // takes monotonic time to 3600.
    clock.set(0); // forward: time passes on both
    EXPECT_EQ(clock.monotonicNow(), 1005.0 + 2595);
    clock.set(-10); // back: a step of the wall clock only
    EXPECT_EQ(clock.monotonicNow(), 1005.0 + 2595);
    // Monotonic time goes from 3600 to 4000, and the wall clock gains the same 400 seconds: -10 +
    // 400 = 390.
    clock.advanceMonotonicTo(4000);
    EXPECT_EQ(clock.now(), 390.0);
}

// A step of the wall clock by an hour, either way, neither fires a timer, a delayed call or a run-loop limit early
// nor holds one back; dates follow the wall clock.
TEST(ClockTest, AWallClockStepNeitherFiresNorStallsTimers) {
    for (double step : {3600.0, -3600.0}) {
        RunLoopDriver driver;
        const double start = driver.clock().monotonicNow();
        std::vector<std::pair<std::string, double>> fired;
        // Firing times are noted as monotonic seconds since the start, so the step itself cannot
        // show up in them.
        auto note = [&](const char* what) { fired.emplace_back(what, Clock::monotonicTime() - start); };
        auto loop = RunLoop::current();
        auto interval = Timer::scheduled(10, false, [&](Timer&) { note("interval"); });
        auto dated = Timer::create(Clock::currentTime() + 10, 10, true, [&](Timer&) { note("dated"); });
        loop->addTimer(dated, kDefaultRunLoopMode);
        loop->performAfterDelay([&] { note("delayed"); }, 10);

        driver.clock().stepWallClock(step);
        EXPECT_NEAR(Date::date()->timeIntervalSinceReferenceDate(), FakeClock::kDefaultStart + step, 1e-6);
        // The fire date moves with the wall clock, which leaves the remaining wait at 10 seconds.
        EXPECT_NEAR(dated->fireDate(), FakeClock::kDefaultStart + step + 10, 1e-6);
        driver.advance(9.5);
        EXPECT_TRUE(fired.empty()) << step;
        driver.advance(0.5);
        const std::vector<std::pair<std::string, double>> expected = {{"interval", 10}, {"dated", 10}, {"delayed", 10}};
        EXPECT_EQ(fired, expected) << step;
        driver.advance(10);
        // Only the repeating timer fires again, at 20 seconds, which makes three firings plus one.
        EXPECT_EQ(fired.size(), 4u);
        // The repeating timer's callback refers to locals of this loop pass, so it must be stopped
        // before they go out of scope.
        dated->invalidate();
    }
}
