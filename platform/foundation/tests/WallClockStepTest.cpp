#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/base/Clock.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Timer.h"
#include "platform/foundation/Date.h"
#include "platform/testing/FakeClock.h"
#include "platform/testing/RunLoopDriver.h"

using namespace pf;

// A step of the wall clock by an hour, either way, neither fires a timer, a delayed call or a run-loop limit early
// nor holds one back; dates follow the wall clock.
TEST(ClockTest, AWallClockStepNeitherFiresNorStallsTimers) {
    for (double step : {3600.0, -3600.0}) {
        RunLoopDriver driver;
        const double start = driver.clock().monotonicNow();
        std::vector<std::pair<std::string, double>> fired;
        auto note = [&](const char* what) { fired.emplace_back(what, Clock::monotonicTime() - start); };
        auto loop = RunLoop::current();
        auto interval = Timer::scheduled(10, false, [&](Timer&) { note("interval"); });
        auto dated = Timer::create(Clock::currentTime() + 10, 10, true, [&](Timer&) { note("dated"); });
        loop->addTimer(dated, kDefaultRunLoopMode);
        loop->performAfterDelay([&] { note("delayed"); }, 10);

        driver.clock().stepWallClock(step);
        EXPECT_NEAR(Date::date()->timeIntervalSinceReferenceDate(), FakeClock::kDefaultStart + step, 1e-6);
        EXPECT_NEAR(dated->fireDate(), FakeClock::kDefaultStart + step + 10, 1e-6);
        driver.advance(9.5);
        EXPECT_TRUE(fired.empty()) << step;
        driver.advance(0.5);
        const std::vector<std::pair<std::string, double>> expected = {{"interval", 10}, {"dated", 10}, {"delayed", 10}};
        EXPECT_EQ(fired, expected) << step;
        driver.advance(10);
        EXPECT_EQ(fired.size(), 4u);
        dated->invalidate();
    }
}
