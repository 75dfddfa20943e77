/*
 * Checks the order, threads and delays of dispatch queues. The main queue's blocks wait until the
 * driver turns the main run loop, while a serial queue runs by itself and needs virtual time just
 * for its delayed blocks. The tests record what ran and compare it once the driver has settled.
 */
#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

#include "platform/base/DispatchQueue.h"
#include "platform/base/Thread.h"
#include "platform/testing/RunLoopDriver.h"

using namespace pf;

TEST(QueueTest, MainQueueRunsBlocksOnTheMainThreadInOrder) {
    RunLoopDriver driver;
    std::vector<std::pair<int, int>> ran;
    bool allOnMain = true;
    // `ran` and `allOnMain` need no lock: blocks from both senders run on the main thread, which
    // is also the one that reads them.
    auto post = [&](int sender) {
        for (int i = 0; i < 100; ++i)
            DispatchQueue::main()->async([&, sender, i] {
                allOnMain = allOnMain && Thread::isMainThread();
                ran.emplace_back(sender, i);
            });
    };
    std::thread background([&] { post(1); });
    post(0);
    background.join();
    EXPECT_TRUE(ran.empty()); // nothing runs before the main run loop turns
    driver.drainMain();
    ASSERT_EQ(ran.size(), 200u);
    EXPECT_TRUE(allOnMain);
    // The two senders may interleave freely, so each has its own expected number, running from 0
    // to 99.
    int next[2] = {0, 0};
    for (auto [sender, i] : ran)
        EXPECT_EQ(i, next[sender]++);
}

TEST(QueueTest, SerialQueueKeepsOrderAndHonoursVirtualDelays) {
    RunLoopDriver driver;
    auto queue = DispatchQueue::createSerial("com.kemmo.test");
    std::mutex mutex;
    std::vector<std::string> ran;
    auto record = [&](std::string what) {
        return [&, what] {
            std::lock_guard<std::mutex> guard(mutex);
            ran.push_back(what);
        };
    };
    // The longer delay is queued first, so the result shows that due time decides and not the
    // order of the calls.
    queue->after(5, record("after 5"));
    queue->after(2, record("after 2"));
    for (int i = 0; i < 3; ++i)
        queue->async(record("async " + std::to_string(i)));
    driver.waitUntilIdle();
    {
        // The lock is confined to this block because the recorded closures take the same mutex
        // when the clock advances below.
        std::lock_guard<std::mutex> guard(mutex);
        EXPECT_EQ(ran, (std::vector<std::string>{"async 0", "async 1", "async 2"}));
    }
    driver.advance(4);
    queue->sync(record("sync"));
    // Time is now 5: "after 2" ran on the way to 4, "sync" ran at 4, and "after 5" comes due here.
    driver.advance(1);
    std::lock_guard<std::mutex> guard(mutex);
    EXPECT_EQ(ran, (std::vector<std::string>{"async 0", "async 1", "async 2", "after 2", "sync", "after 5"}));
}

TEST(QueueTest, SyncOntoTheCurrentQueueRunsInline) {
    RunLoopDriver driver;
    auto queue = DispatchQueue::createSerial("com.kemmo.inline");
    std::vector<int> order;
    queue->sync([&] {
        EXPECT_TRUE(queue->isCurrent());
        order.push_back(1);
        // Waiting in line here would never end, since the serial queue is busy with the outer
        // block; running inline puts 2 between 1 and 3.
        queue->sync([&] { order.push_back(2); });
        order.push_back(3);
    });
    DispatchQueue::main()->sync([&] { order.push_back(4); });
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));
}
