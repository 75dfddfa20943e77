/*
 * Exercises run loops with timers, signalled sources, descriptors, performs from other threads and
 * nested runs. Tests with a RunLoopDriver use virtual time and can compare firing times exactly;
 * those about looking and sleeping use real threads and real time with a limit. A run given
 * kDistantPast handles what is ready and does not wait, which lets a test turn the loop by hand.
 * Many tests add a source that does nothing, because a run in an empty mode finishes at once.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/base/Clock.h"
#include "platform/base/FdSource.h"
#include "platform/base/RunLoop.h"
#include "platform/base/RunLoopSource.h"
#include "platform/base/Thread.h"
#include "platform/base/Timer.h"
#include "platform/testing/FakeClock.h"
#include "platform/testing/RealTimeWait.h"
#include "platform/testing/RunLoopDriver.h"

using namespace pf;

namespace {

// A thread with a run loop kept alive, cancelled and joined at the end of the test.
struct LoopThread {
    std::shared_ptr<Thread> thread = Thread::createRunLoopThread();
    explicit LoopThread(const std::string& name = "test.loop") {
        thread->setName(name);
        thread->start();
    }
    ~LoopThread() {
        // Cancelling comes first, as the loop is kept alive and join() alone would wait for it
        // without end.
        thread->cancel();
        thread->join();
    }
};

} // namespace

TEST(RunLoopTest, RepeatingTimerWithPastFireDateFiresAtOnceThenEveryInterval) {
    RunLoopDriver driver;
    const double start = driver.now();
    LoopThread network("test.network");
    std::mutex mutex;
    std::vector<double> fires;
    network.thread->perform([&] {
        // The fire date lies 1000 seconds back, which is 200 intervals, yet a single firing at 0
        // is expected: missed firings are not made up.
        auto timer = Timer::create(start - 1000, 5.0, true, [&](Timer&) {
            std::lock_guard<std::mutex> guard(mutex);
            fires.push_back(Clock::currentTime() - start);
        });
        RunLoop::current()->addTimer(timer, kRunLoopCommonModes);
    });
    driver.waitUntilIdle();
    driver.advance(4.9);
    {
        std::lock_guard<std::mutex> guard(mutex);
        EXPECT_EQ(fires, (std::vector<double>{0}));
    }
    // The clock reaches 21.9, so the firings at 5, 10, 15 and 20 are due and the one at 25 is not.
    driver.advance(17);
    std::lock_guard<std::mutex> guard(mutex);
    EXPECT_EQ(fires, (std::vector<double>{0, 5, 10, 15, 20}));
}

TEST(RunLoopTest, TimersFireOnlyInTheirModes) {
    struct Case {
        const char* addedIn;
        const char* runIn;
        bool fires;
    };
    // The common modes include the default mode but not "PrivateMode", which was never added to
    // them; a timer in a named mode fires in that mode alone.
    const Case cases[] = {
        {kDefaultRunLoopMode, kDefaultRunLoopMode, true},
        {kDefaultRunLoopMode, "PrivateMode", false},
        {kRunLoopCommonModes, kDefaultRunLoopMode, true},
        {kRunLoopCommonModes, "PrivateMode", false},
        {"PrivateMode", "PrivateMode", true},
        {"PrivateMode", kDefaultRunLoopMode, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.addedIn) + " run in " + c.runIn);
        RunLoopDriver driver;
        auto loop = RunLoop::current();
        // Keep both modes non-empty so the runs do not finish at once.
        auto keep = RunLoopSource::create([] {});
        loop->addSource(keep, kDefaultRunLoopMode);
        loop->addSource(keep, "PrivateMode");
        int fired = 0;
        loop->addTimer(Timer::create(driver.now(), 0, false, [&](Timer&) { ++fired; }), c.addedIn);
        // TimedOut is expected even when the timer fires, because a timer does not count as a
        // handled source.
        EXPECT_EQ(loop->runMode(c.runIn, kDistantPast), RunLoop::RunResult::TimedOut);
        EXPECT_EQ(fired, c.fires ? 1 : 0);
        keep->invalidate();
    }
}

TEST(RunLoopTest, CommonModesCoverAddedCommonMode) {
    RunLoopDriver driver;
    auto loop = RunLoop::current();
    // Makes the new mode one of the common modes, so the timer added to those below is found when
    // the loop runs in "TrackingMode".
    loop->addCommonMode("TrackingMode");
    int fired = 0;
    loop->addTimer(Timer::create(driver.now(), 0, false, [&](Timer&) { ++fired; }), kRunLoopCommonModes);
    loop->runMode("TrackingMode", kDistantPast);
    EXPECT_EQ(fired, 1);
}

TEST(RunLoopTest, RunModeResults) {
    RunLoopDriver driver;
    auto loop = RunLoop::current();
    // A mode with nothing in it returns at once.
    EXPECT_EQ(loop->runMode("EmptyMode", kDistantFuture), RunLoop::RunResult::Finished);

    auto keep = RunLoopSource::create([] {});
    loop->addSource(keep, kDefaultRunLoopMode);
    // A timer alone does not end a run that waits for a source.
    int fired = 0;
    loop->addTimer(Timer::create(driver.now(), 0, false, [&](Timer&) { ++fired; }), kDefaultRunLoopMode);
    EXPECT_EQ(loop->runMode(kDefaultRunLoopMode, kDistantPast), RunLoop::RunResult::TimedOut);
    EXPECT_EQ(fired, 1);

    // A perform counts as a handled source and ends the run, although the limit date is never
    // reached.
    loop->perform([] {});
    EXPECT_EQ(loop->runMode(kDefaultRunLoopMode, kDistantFuture), RunLoop::RunResult::HandledSource);

    keep->signal();
    EXPECT_EQ(loop->runMode(kDefaultRunLoopMode, kDistantFuture), RunLoop::RunResult::HandledSource);

    // With false as the last argument the run goes on after a handled source, so its end here
    // comes from stop().
    loop->perform([&] { loop->stop(); });
    EXPECT_EQ(loop->runMode(kDefaultRunLoopMode, kDistantFuture, false), RunLoop::RunResult::Stopped);

    // A stop requested while not running ends the next run.
    loop->stop();
    EXPECT_EQ(loop->runMode(kDefaultRunLoopMode, kDistantFuture), RunLoop::RunResult::Stopped);

    // Virtual time moved from another thread wakes the loop and ends the run at its limit date.
    const double limit = driver.now() + 30;
    // The clock may move before the run starts or while it waits; either way the limit is reached
    // and the result is the same.
    std::thread mover([&] { driver.clock().set(limit); });
    EXPECT_EQ(loop->runMode(kDefaultRunLoopMode, limit), RunLoop::RunResult::TimedOut);
    mover.join();

    // Only the innermost run stops.
    loop->addSource(keep, "Nested");
    RunLoop::RunResult inner{};
    loop->perform([&] {
        // This perform is limited to "Nested", so the inner run picks it up and uses up the stop.
        // The outer run then goes on to its own limit date and reports TimedOut.
        loop->perform([&] { loop->stop(); }, {"Nested"});
        inner = loop->runMode("Nested", kDistantFuture, false);
    });
    EXPECT_EQ(loop->runMode(kDefaultRunLoopMode, kDistantPast, false), RunLoop::RunResult::TimedOut);
    EXPECT_EQ(inner, RunLoop::RunResult::Stopped);
    keep->invalidate();
}

TEST(RunLoopTest, DescriptorSourcesAndRemovalWhileFiring) {
    RunLoopDriver driver;
    auto loop = RunLoop::current();
    int a[2], b[2];
    ASSERT_EQ(pipe(a), 0);
    ASSERT_EQ(pipe(b), 0);
    std::vector<std::string> calls;
    std::shared_ptr<FdSource> second;
    auto drain = [](int fd) {
        char buf[16];
        return read(fd, buf, sizeof buf);
    };
    // Each callback refers to the other source by reference, so both variables must be set before
    // the loop runs; `second` is still empty when this one is created.
    auto first = FdSource::create(a[0], FdSource::kReadable, [&](FdSource& s, unsigned events) {
        calls.push_back("a" + std::to_string(events));
        drain(s.fd());
        // Removing the other (already ready) source and this one from inside a callback is safe.
        loop->removeSource(second, kDefaultRunLoopMode);
        s.invalidate();
    });
    second = FdSource::create(b[0], FdSource::kReadable, [&](FdSource& s, unsigned) {
        calls.push_back("b");
        drain(s.fd());
        first->invalidate();
        loop->removeSource(second, kDefaultRunLoopMode);
    });
    ASSERT_TRUE(loop->addSource(first, kDefaultRunLoopMode));
    ASSERT_TRUE(loop->addSource(second, kDefaultRunLoopMode));
    // A second source for a descriptor that the mode already watches is refused.
    EXPECT_FALSE(
        loop->addSource(FdSource::create(a[0], FdSource::kReadable, [](FdSource&, unsigned) {}), kDefaultRunLoopMode));
    // Both pipes hold a byte before the loop turns, so both sources are ready in one pass and the
    // first callback has to keep the other from running. Which one comes first is left open.
    ASSERT_EQ(write(a[1], "x", 1), 1);
    ASSERT_EQ(write(b[1], "y", 1), 1);
    loop->runMode(kDefaultRunLoopMode, kDistantPast, false);
    ASSERT_EQ(calls.size(), 1u); // whichever ran first removed the other
    // Both are gone: the mode is empty again.
    EXPECT_EQ(loop->runMode(kDefaultRunLoopMode, kDistantPast), RunLoop::RunResult::Finished);

    // Write readiness follows the interest; a hang-up is reported.
    std::vector<unsigned> events;
    auto writer = FdSource::create(a[1], FdSource::kWritable, [&](FdSource& s, unsigned e) {
        events.push_back(e);
        // An empty pipe stays writable, so without clearing the interest the second run would
        // report it again and `events` would hold two entries.
        s.setInterest(0);
    });
    loop->addSource(writer, kDefaultRunLoopMode);
    loop->runMode(kDefaultRunLoopMode, kDistantPast, false);
    loop->runMode(kDefaultRunLoopMode, kDistantPast, false);
    EXPECT_EQ(events, (std::vector<unsigned>{FdSource::kWritable}));
    writer->invalidate();

    // The same descriptor can be watched anew because its earlier source has left the mode.
    auto reader = FdSource::create(b[0], FdSource::kReadable, [&](FdSource& s, unsigned e) {
        events.push_back(e);
        s.invalidate();
    });
    loop->addSource(reader, kDefaultRunLoopMode);
    close(b[1]);
    loop->runMode(kDefaultRunLoopMode, kDistantPast, false);
    ASSERT_EQ(events.size(), 2u);
    // Tests the one bit and not the whole value: if "a" ran first above, the byte in this pipe was
    // never read and the event can report readable data as well.
    EXPECT_TRUE(events[1] & FdSource::kHangUp);
    for (int fd : {a[0], a[1], b[0]})
        close(fd);
}

TEST(RunLoopTest, DelayedPerformsRunOnALaterPassAndCanBeCancelled) {
    RunLoopDriver driver;
    auto loop = RunLoop::current();
    std::vector<std::string> order;
    // Its value is never used: the address is the key by which cancelPreviousPerformRequests()
    // finds the performs made for it.
    int target = 0;
    loop->perform([&] {
        // Even a delay of zero waits for a later pass, so "after scheduling" is recorded first.
        loop->performAfterDelay([&] { order.push_back("zero"); }, 0);
        order.push_back("after scheduling");
    });
    loop->performAfterDelay([&] { order.push_back("two"); }, 2);
    uint64_t cancelled = loop->performAfterDelay([&] { order.push_back("cancelled"); }, 1);
    loop->performAfterDelay([&] { order.push_back("target"); }, 1, {kDefaultRunLoopMode}, &target);
    loop->performAfterDelay([&] { order.push_back("target"); }, 3, {kDefaultRunLoopMode}, &target);
    loop->cancelPerform(cancelled);
    // No virtual time passes here, so of the delayed performs just the one with zero delay runs.
    driver.drainMain();
    EXPECT_EQ(order, (std::vector<std::string>{"after scheduling", "zero"}));
    // Removes both performs keyed to the target, due at 1 and 3 seconds. The advance by 5 passes
    // both dates, yet "two" is the one entry it adds.
    loop->cancelPreviousPerformRequests(&target);
    driver.advance(5);
    EXPECT_EQ(order, (std::vector<std::string>{"after scheduling", "zero", "two"}));
}

TEST(RunLoopTest, PerformsFromSeveralThreadsKeepEachSendersOrder) {
    LoopThread target;
    constexpr int kSenders = 4, kEach = 250;
    std::vector<std::pair<int, int>> received; // touched only on the target thread
    std::vector<std::thread> senders;
    for (int s = 0; s < kSenders; ++s) {
        senders.emplace_back([&, s] {
            for (int i = 0; i < kEach; ++i) {
                auto payload = std::make_shared<std::pair<int, int>>(s, i); // kept alive by the closure
                performOnThread(
                    target.thread, [&received, payload] { received.push_back(*payload); }, false);
            }
        });
    }
    for (auto& t : senders)
        t.join();
    // The senders have been joined, so this empty perform is last in line. Waiting for it means
    // that the target thread is done with `received`, which can then be read here without a lock.
    performOnThread(
        target.thread, [] {}, true); // everything sent before has run
    ASSERT_EQ(received.size(), static_cast<size_t>(kSenders * kEach));
    // Messages of different senders may mix, but each sender's own numbers must arrive as 0 to 249
    // without a gap.
    std::vector<int> next(kSenders, 0);
    for (auto [sender, seq] : received)
        EXPECT_EQ(seq, next[sender]++);
}

TEST(RunLoopTest, WaitUntilDoneOntoOwnThreadRunsInline) {
    LoopThread worker;
    std::atomic<int> step{0};
    bool inline_ = false;
    performOnThread(
        worker.thread,
        [&] {
            // The thread would be waiting for itself if this were queued. `step` is read right
            // after the call, so it can be 1 only if the closure ran inline.
            performOnThread(
                worker.thread, [&] { step = 1; }, true);
            inline_ = step == 1;
        },
        true);
    EXPECT_TRUE(inline_);
    // From a plain thread onto itself, too.
    bool ran = false;
    Thread::current()->perform([&] { ran = true; }, true);
    EXPECT_TRUE(ran);
}

TEST(RunLoopTest, PerformsToAnEndedThreadAreDropped) {
    auto thread = Thread::create([] {});
    thread->start();
    thread->join();
    auto payload = std::make_shared<int>(1);
    std::weak_ptr<int> watch = payload;
    // The call reports false instead of waiting for a loop that will never run the closure.
    EXPECT_FALSE(thread->runLoop()->performAndWait([payload] {}));
    thread->perform([payload] {});
    // Gives up the test's own reference, so the payload survives only if one of the closures was
    // kept somewhere.
    payload.reset();
    EXPECT_TRUE(watch.expired()); // the dropped closure released what it held
}

TEST(RunLoopTest, InvalidatedTimerReleasesItsCallback) {
    RunLoopDriver driver;
    auto payload = std::make_shared<int>(1);
    std::weak_ptr<int> watch = payload;
    int fired = 0;
    auto timer = Timer::create(driver.now() + 10, 10, true, [payload, &fired](Timer& t) {
        ++fired;
        // The timer repeats every 10 seconds and the clock moves by 30, so without this it would
        // come due three times; one firing is expected.
        t.invalidate(); // from its own callback
    });
    RunLoop::current()->addTimer(timer, kDefaultRunLoopMode);
    payload.reset();
    EXPECT_FALSE(watch.expired());
    driver.advance(30);
    EXPECT_EQ(fired, 1);
    EXPECT_FALSE(timer->isValid());
    // `timer` still exists here, so the payload was released by the invalidation and not by the
    // timer's destruction.
    EXPECT_TRUE(watch.expired());
}

TEST(RunLoopTest, ALoopThatLooksBeforeSleepingStillRunsWhatComes) {
    // A look far longer than the test: every event below is found by the look, none by a sleep.
    for (bool holds : {false, true}) {
        SCOPED_TRACE(holds ? "holding wake-ups" : "not holding wake-ups");
        LoopThread looker("test.looker");
        // The settings are made on the looker's own thread, and the test waits for them so that
        // they are in place before the first event.
        performOnThread(
            looker.thread,
            [holds] {
                RunLoop::setHoldsWakeUps(holds);
                RunLoop::setSpinsBeforeSleeping(60.0);
            },
            true);
        std::mutex mutex;
        std::condition_variable changed;
        std::vector<std::string> seen;
        auto note = [&](const std::string& what) {
            std::lock_guard<std::mutex> guard(mutex);
            seen.push_back(what);
            changed.notify_all();
        };
        // Waits in real time with a limit, so a lost event fails the test and does not hang it.
        // Counting entries also catches a note made before the wait began.
        auto waitFor = [&](size_t count) {
            std::unique_lock<std::mutex> lock(mutex);
            return changed.wait_for(lock, std::chrono::duration<double>(pf::realTimeSafetyLimit()),
                                    [&] { return seen.size() >= count; });
        };
        // A perform from another thread.
        looker.thread->perform([&] { note("perform"); });
        ASSERT_TRUE(waitFor(1));
        // A descriptor that becomes readable.
        int p[2];
        ASSERT_EQ(pipe(p), 0);
        auto source = FdSource::create(p[0], FdSource::kReadable, [&](FdSource& s, unsigned) {
            char c;
            EXPECT_EQ(read(s.fd(), &c, 1), 1);
            s.invalidate();
            note("descriptor");
        });
        // The source has to be added from the looker's thread, where RunLoop::current() is its
        // loop; waiting for this ensures that the source is watched before the byte is written.
        looker.thread->perform([&] { RunLoop::current()->addSource(source, kDefaultRunLoopMode); }, true);
        ASSERT_EQ(write(p[1], "x", 1), 1);
        ASSERT_TRUE(waitFor(2));
        // A timer that comes due while the loop looks.
        looker.thread->perform([&] {
            RunLoop::current()->addTimer(Timer::createWithInterval(0.01, false, [&](Timer&) { note("timer"); }),
                                         kDefaultRunLoopMode);
        });
        ASSERT_TRUE(waitFor(3));
        // Work handed from the looking thread to a sleeping one wakes it (held or not).
        auto here = RunLoop::current();
        bool arrived = false;
        looker.thread->perform([&] { here->perform([&] { arrived = true; }); });
        auto keep = RunLoopSource::create([] {});
        here->addSource(keep, kDefaultRunLoopMode);
        // A run may end for another source first, so the loop repeats until the closure has run. A
        // lost wake-up would leave this thread asleep for 30 seconds and show up as TimedOut.
        while (!arrived)
            ASSERT_NE(here->runMode(kDefaultRunLoopMode, Clock::currentTime() + 30), RunLoop::RunResult::TimedOut);
        keep->invalidate();
        EXPECT_EQ(seen, (std::vector<std::string>{"perform", "descriptor", "timer"}));
        close(p[0]);
        close(p[1]);
    }
}

TEST(RunLoopTest, ASleepingLoopTellsUntilWhenItSleeps) {
    EXPECT_EQ(RunLoop::current()->sleepsUntil(), std::nullopt); // not running
    LoopThread loop;
    auto runLoop = loop.thread->runLoop();
    // Nothing but a wake-up or a descriptor ends its wait.
    EXPECT_TRUE(waitInRealTime([&] { return runLoop->sleepsUntil() == kDistantFuture; }));
    // A timer an hour away: the wait ends then.
    auto timer = Timer::create(Clock::currentTime() + 3600, 0, false, [](Timer&) {});
    // The timer takes a wall clock date, but the sleep is compared on the monotonic clock, so the
    // expected end is worked out on that one.
    const double fireTime = Clock::monotonicTime() + 3600;
    runLoop->perform([&] { RunLoop::current()->addTimer(timer, kDefaultRunLoopMode); });
    // The perform returns before the loop has added the timer and gone back to sleep, so the test
    // polls. The value is empty while the loop is not asleep, hence the check before it is read.
    EXPECT_TRUE(waitInRealTime([&] {
        const auto until = runLoop->sleepsUntil();
        return until && *until < kDistantFuture;
    }));
    const auto until = runLoop->sleepsUntil();
    ASSERT_TRUE(until);
    // The test runs on the real clock and the two times are read at different moments, so a minute
    // either way is allowed against an hour's wait.
    EXPECT_NEAR(*until, fireTime, 60);
    timer->invalidate();
    // Sends the loop round once more: it finds the timer invalid and goes back to a sleep with no
    // end date.
    runLoop->wakeUp();
    EXPECT_TRUE(waitInRealTime([&] { return runLoop->sleepsUntil() == kDistantFuture; }));
}
