#include "platform/testing/RunLoopDriver.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "platform/base/Clock.h"
#include "platform/base/OperationQueue.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Thread.h"
#include "platform/base/WorkerPool.h"
#include "platform/testing/FakeClock.h"

namespace pf {

namespace {

// Real-time back-stop between checks, should a wake-up be missed.
constexpr double kRecheck = 0.05;

double earliestTimer() {
    double next = kDistantFuture;
    for (auto& loop : RunLoop::all())
        next = std::min(next, loop->nextFireTime());
    return next;
}

} // namespace

RunLoopDriver::RunLoopDriver(double start) {
    Thread::setMainThread();
    mMain = RunLoop::resetCurrentForTesting();
    OperationQueue::resetMainQueue();
    mPreviousClock = Clock::shared();
    mClock = std::make_shared<FakeClock>(start);
    Clock::setShared(mClock);
    RunLoop::setIdleWatcher(mMain);
}

RunLoopDriver::~RunLoopDriver() {
    RunLoop::setIdleWatcher(nullptr);
    Clock::setShared(mPreviousClock);
    // Work left on the main run loop (and the main queue) belongs to this test: drop it.
    RunLoop::resetCurrentForTesting();
    OperationQueue::resetMainQueue();
}

double RunLoopDriver::now() const {
    return mClock->now();
}

void RunLoopDriver::pumpMain() {
    while (mMain->runMode(kDefaultRunLoopMode, kDistantPast, true) == RunLoop::RunResult::HandledSource) {
    }
}

void RunLoopDriver::drainMain() {
    pumpMain();
}

void RunLoopDriver::drainMainInMode(const std::string& mode) {
    while (mMain->runMode(mode, kDistantPast, true) == RunLoop::RunResult::HandledSource) {
    }
}

void RunLoopDriver::stepInMode(double seconds, const std::string& mode) {
    mClock->advanceMonotonicTo(mClock->monotonicNow() + seconds);
    drainMainInMode(mode);
}

bool RunLoopDriver::processIdle() {
    // The loops are looked at one by one: work one of them hands to another already looked at, just before it ends
    // its own, would pass unseen but for the count of hand-offs.
    const uint64_t handed = RunLoop::handedWorkCount();
    if (WorkerPool::shared().isBusy()) return false;
    for (auto& loop : RunLoop::all())
        if (!loop->isIdle()) return false;
    return RunLoop::handedWorkCount() == handed;
}

void RunLoopDriver::waitForActivity(double realSeconds) {
    mMain->waitForWakeUp(realSeconds);
}

void RunLoopDriver::waitUntilIdle() {
    const auto realStart = std::chrono::steady_clock::now();
    const double limit = realTimeSafetyLimit();
    for (;;) {
        pumpMain();
        if (processIdle()) return;
        if (std::chrono::steady_clock::now() - realStart > std::chrono::duration<double>(limit)) {
            std::fprintf(stderr, "RunLoopDriver: the process did not become idle within %.0f s\n", limit);
            return;
        }
        waitForActivity(kRecheck);
    }
}

void RunLoopDriver::advance(double seconds) {
    const double target = mClock->monotonicNow() + seconds;
    int stuck = 0;
    for (;;) {
        waitUntilIdle();
        double next = earliestTimer();
        if (next > target) break;
        if (next > mClock->monotonicNow()) {
            stuck = 0;
            mClock->advanceMonotonicTo(next);
        } else if (++stuck > 1000) {
            break; // a timer that stays due without firing: do not spin for ever
        }
    }
    mClock->advanceMonotonicTo(target);
    waitUntilIdle();
}

bool RunLoopDriver::runMainUntil(const std::function<bool()>& pred, double virtualTimeout, double realLimit) {
    const double deadline = mClock->monotonicNow() + virtualTimeout;
    const auto realStart = std::chrono::steady_clock::now();
    auto realElapsed = [&] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - realStart).count();
    };
    for (;;) {
        pumpMain();
        if (pred()) return true;
        if (realElapsed() > realLimit) return false;
        if (!processIdle()) {
            waitForActivity(kRecheck);
            continue;
        }
        // Everything here is idle: give outside parties (servers on other threads) a moment.
        waitForActivity(mIdleGrace);
        pumpMain();
        if (pred()) return true;
        if (!processIdle()) continue;
        double next = std::max(earliestTimer(), mClock->monotonicNow());
        if (next <= deadline) {
            mClock->advanceMonotonicTo(next);
        } else if (mClock->monotonicNow() < deadline) {
            mClock->advanceMonotonicTo(deadline);
        } else if (virtualTimeout > 0) {
            return false;
        } else {
            waitForActivity(kRecheck); // virtual time stays: only outside events can help now
        }
    }
}

} // namespace pf
