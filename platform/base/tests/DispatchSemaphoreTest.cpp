#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/base/DispatchQueue.h"
#include "platform/base/DispatchSemaphore.h"
#include "platform/testing/FakeClock.h"

using namespace pf;

namespace {

class DispatchSemaphoreTest : public ::testing::Test {
protected:
    void TearDown() override { Clock::setShared(nullptr); }
};

TEST_F(DispatchSemaphoreTest, SignalsAreCountedAndTakenOneByOne) {
    DispatchSemaphore semaphore(1);
    semaphore.signal();
    EXPECT_TRUE(semaphore.wait(0));
    EXPECT_TRUE(semaphore.wait(0));
    EXPECT_FALSE(semaphore.wait(0)); // none left: an empty wait answers at once
}

TEST_F(DispatchSemaphoreTest, ASignalFromAnotherThreadEndsTheWait) {
    FakeClock::install();
    DispatchSemaphore semaphore;
    auto queue = DispatchQueue::createSerial("semaphore.signaller");
    queue->async([&] { semaphore.signal(); });
    EXPECT_TRUE(semaphore.wait(10)); // the virtual clock never moves: only the signal ends it
    EXPECT_FALSE(semaphore.wait(0));
}

TEST_F(DispatchSemaphoreTest, TheVirtualClockMovedPastTheDeadlineEndsTheWait) {
    auto clock = FakeClock::install();
    DispatchSemaphore semaphore;
    std::atomic<int> answer{-1};
    std::thread waiter([&] { answer = semaphore.wait(10) ? 1 : 0; });
    clock->advance(9.5); // not yet
    semaphore.signal();
    waiter.join();
    EXPECT_EQ(answer, 1);

    answer = -1;
    std::thread late([&] { answer = semaphore.wait(10) ? 1 : 0; });
    // The waiter reads its deadline from the clock when it starts: move past any deadline it can have read.
    while (answer == -1) {
        clock->advance(10.5);
        std::this_thread::yield();
    }
    late.join();
    EXPECT_EQ(answer, 0);
    semaphore.signal(); // the late signal stays counted for the next wait
    EXPECT_TRUE(semaphore.wait(0));
}

} // namespace
