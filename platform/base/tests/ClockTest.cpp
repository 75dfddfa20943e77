/*
 * Checks the system clock against the C library's time, the replacing of the shared clock, and how
 * the fake clock keeps wall and monotonic time apart when the wall clock is stepped.
 */
#include <gtest/gtest.h>

#include <ctime>

#include "platform/base/Clock.h"
#include "platform/testing/FakeClock.h"

using namespace pf;

TEST(ClockTest, SystemClockCountsFromTheReferenceDate) {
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
    // Null brings the system clock back; without this, later tests in the process would go on
    // reading the fake time.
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
    clock.set(0); // forward: time passes on both
    EXPECT_EQ(clock.monotonicNow(), 1005.0 + 2595);
    clock.set(-10); // back: a step of the wall clock only
    EXPECT_EQ(clock.monotonicNow(), 1005.0 + 2595);
    // Monotonic time stands at 3600, so this adds 400 seconds to both clocks: the wall clock goes
    // from -10 to 390.
    clock.advanceMonotonicTo(4000);
    EXPECT_EQ(clock.now(), 390.0);
}
