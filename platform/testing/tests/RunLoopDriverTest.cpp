/*
 * Checks how `RunLoopDriver` moves a virtual clock while real threads do the work. The tests put
 * timers, blocks and a socket source on the main loop and on the loops of helper threads, let the
 * driver advance, wait or step, then compare what ran with the virtual time that passed. Times are
 * taken relative to `driver.now()` at the start. State touched by several threads is atomic or
 * guarded by a mutex.
 */
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/base/Clock.h"
#include "platform/base/FdSource.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Thread.h"
#include "platform/base/Timer.h"
#include "platform/testing/FakeClock.h"
#include "platform/testing/RunLoopDriver.h"

using namespace pf;

namespace {

// A run loop thread tied to a scope: it starts on construction, and the destructor cancels and
// joins it, so none of its blocks is still running once the destructor returns.
struct LoopThread {
    std::shared_ptr<Thread> thread = Thread::createRunLoopThread();
    LoopThread() { thread->start(); }
    ~LoopThread() {
        thread->cancel();
        thread->join();
    }
};

} // namespace

TEST(RunLoopDriverTest, AdvanceFiresTimersOfEveryLoopInTimeOrder) {
    RunLoopDriver driver;
    const double start = driver.now();
    LoopThread one, two;
    std::mutex mutex;
    std::vector<std::pair<std::string, double>> fires;
    auto at = [&](const std::shared_ptr<Thread>& thread, std::string name, double offset, double interval) {
        // The timer must be added from the thread that is to fire it, because `RunLoop::current()`
        // depends on the caller. An interval of 0 makes it fire once.
        auto add = [&, name, offset, interval] {
            auto timer = Timer::create(start + offset, interval, interval > 0, [&, name](Timer&) {
                std::lock_guard<std::mutex> guard(mutex);
                fires.emplace_back(name, Clock::currentTime() - start);
            });
            RunLoop::current()->addTimer(timer, kDefaultRunLoopMode);
        };
        if (thread) {
            thread->perform(add, true);
        } else {
            add();
        }
    };
    at(one.thread, "one", 3, 4); // 3, 7, 11
    at(two.thread, "two", 5, 0); // 5
    at(nullptr, "main", 4, 0);   // 4, on the main run loop
    driver.advance(10);
    EXPECT_EQ(driver.now(), start + 10);
    std::lock_guard<std::mutex> guard(mutex);
    // The third fire of "one", due at 11, lies past the 10 seconds. The recorded times show that
    // the clock stands at each timer's due time while it fires, rather than jumping straight to
    // 10.
    EXPECT_EQ(fires, (std::vector<std::pair<std::string, double>>{{"one", 3}, {"main", 4}, {"two", 5}, {"one", 7}}));
}

TEST(RunLoopDriverTest, IdleWaitKeepsTheMainLoopServingWaitingThreads) {
    RunLoopDriver driver;
    LoopThread network;
    std::atomic<int> stage{0};
    // The network thread waits for the main thread twice, as a sign-in reply does.
    network.thread->perform([&] {
        performOnMainThread([&] { stage = 1; }, true);
        performOnMainThread([&] { stage = stage + 1; }, true);
    });
    // The main thread is the one waiting here, so it has to run the blocks queued for it
    // meanwhile; otherwise it and the network thread would wait for each other forever.
    driver.waitUntilIdle();
    // The first block sets 1 and the second adds 1, so 2 means that both ran, in order.
    EXPECT_EQ(stage.load(), 2);
}

// Work that loops hand to one another, each just before it ends its own, keeps the process busy until the last hand-off
// has run, however the idle check's look at the loops one by one falls between them.
TEST(RunLoopDriverTest, IdleWaitSeesWorkHandedBetweenLoops) {
    RunLoopDriver driver;
    const int kHops = 40;
    std::atomic<int> hops{0};
    std::function<void(int)> hop;
    std::vector<std::unique_ptr<LoopThread>> loops; // ended (joined) before what their work uses
    for (int i = 0; i < 4; ++i)
        loops.push_back(std::make_unique<LoopThread>());
    // Hop k runs on loop k % 4 and queues the next on its neighbour: hop 0 on loop 0, hop 5 on
    // loop 1, and hop 39, the fortieth, ends the chain on loop 3.
    hop = [&](int k) {
        if (++hops == kHops) return;
        loops[size_t(k + 1) % loops.size()]->thread->perform([&hop, k] { hop(k + 1); });
    };
    for (int round = 0; round < 300; ++round) {
        hops = 0;
        loops[0]->thread->perform([&hop] { hop(0); });
        driver.waitUntilIdle();
        // Read before the spin below, which would otherwise hide a wait that returned too early.
        const int seen = hops.load();
        while (hops.load() < kHops) // what an early answer left running ends before the next round
            std::this_thread::yield();
        ASSERT_EQ(seen, kHops) << "round " << round;
    }
}

TEST(RunLoopDriverTest, RunMainUntilMovesVirtualTimeOnlyUpToItsTimeout) {
    RunLoopDriver driver;
    const double start = driver.now();
    LoopThread worker;
    std::atomic<bool> done{false};
    // The delay starts on the worker's loop, and when it ends, at 7, the flag is set by a block
    // sent to the main thread. So both the worker's timer and the main loop have to be served.
    worker.thread->perform(
        [&] { RunLoop::current()->performAfterDelay([&] { performOnMainThread([&] { done = true; }, false); }, 7); });
    // The limit of 5 comes before the event at 7, so the clock stops at 5. The second call may go
    // up to 65 but stops at 7, as soon as the condition holds.
    EXPECT_FALSE(driver.runMainUntil([&] { return done.load(); }, 5));
    EXPECT_EQ(driver.now(), start + 5);
    EXPECT_TRUE(driver.runMainUntil([&] { return done.load(); }, 60));
    EXPECT_EQ(driver.now(), start + 7);
}

TEST(RunLoopDriverTest, RunMainUntilWaitsForOutsideEventsWithoutMovingTime) {
    RunLoopDriver driver;
    const double start = driver.now();
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    // The port stays 0, so the kernel picks a free one; `getsockname` then writes it into `addr`
    // for the client's `connect`.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(listen(listener, 1), 0);
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len), 0);
    // A plain server thread, outside every run loop, answers the connection.
    std::thread server([listener] {
        int peer = accept(listener, nullptr, nullptr);
        char byte;
        if (read(peer, &byte, 1) == 1) (void)!write(peer, "pong", 4);
        close(peer);
    });
    int client = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_EQ(connect(client, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    // A timer far away must not be reached while waiting.
    auto tick = Timer::scheduled(5, true, [](Timer&) {});
    std::string received;
    // Appends because a stream may deliver the four bytes in pieces. End of stream or an error
    // invalidates the source, as the descriptor would otherwise stay readable.
    auto source = FdSource::create(client, FdSource::kReadable, [&](FdSource& s, unsigned) {
        char buf[16];
        ssize_t n = read(s.fd(), buf, sizeof buf);
        if (n > 0)
            received.append(buf, static_cast<size_t>(n));
        else
            s.invalidate();
    });
    RunLoop::current()->addSource(source, kDefaultRunLoopMode);
    ASSERT_EQ(write(client, "p", 1), 1);
    EXPECT_TRUE(driver.runMainUntil([&] { return received == "pong"; }));
    // Reaching the timer would have moved the clock by 5, so an unchanged time shows that the wait
    // was for the socket alone.
    EXPECT_EQ(driver.now(), start);
    server.join();
    // The source goes before its descriptor is closed, and the repeating timer is ended so that it
    // does not stay on the main loop after the test.
    source->invalidate();
    tick->invalidate();
    close(client);
    close(listener);
}

TEST(RunLoopDriverTest, StepInModeRunsOnlyThatModeAndTheCommonModes) {
    RunLoopDriver driver;
    const double start = driver.now();
    auto main = RunLoop::main();
    // Makes "Tracking" one of the common modes, which is why the timer added for the common modes
    // fires in the step below.
    main->addCommonMode("Tracking");
    std::vector<std::string> ran;
    auto timer = [&](const char* name, double at, const char* mode) {
        main->addTimer(Timer::create(start + at, 0, false, [&ran, name](Timer&) { ran.push_back(name); }), mode);
    };
    timer("default", 0.01, kDefaultRunLoopMode);
    timer("common", 0.015, kRunLoopCommonModes);
    timer("tracking", 0.01, "Tracking");
    timer("other", 0.01, "Other");
    main->perform([&ran] { ran.push_back("common perform"); });
    main->perform([&ran] { ran.push_back("default perform"); }, {kDefaultRunLoopMode});
    // A step of 1/60 is about 0.0167 seconds, so all four timers fall due within it and only the
    // mode decides which ones fire.
    driver.stepInMode(1.0 / 60, "Tracking");
    EXPECT_EQ(driver.now(), start + 1.0 / 60);
    EXPECT_EQ(ran, (std::vector<std::string>{"tracking", "common", "common perform"}));
    ran.clear();
    driver.drainMain(); // back in the default mode, what waited runs
    // The "default" timer fires late, as its time passed during the step. The "other" timer is due
    // too, but its mode is never run.
    EXPECT_EQ(ran, (std::vector<std::string>{"default", "default perform"}));
}
