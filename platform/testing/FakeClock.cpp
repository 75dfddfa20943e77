/*
 * Keeps one wall time and one monotonic time under a mutex, and lets test threads move them while
 * other threads read. Each move changes the times under the lock, releases it and then wakes the
 * run loops, so a woken thread that asks for the time can take the lock and sees the new value.
 */
#include "platform/testing/FakeClock.h"

#include "platform/base/RunLoop.h"

namespace pf {

FakeClock::FakeClock(double start) : mNow(start), mMonotonic(start) {}

std::shared_ptr<FakeClock> FakeClock::install(double start) {
    auto clock = std::make_shared<FakeClock>(start);
    Clock::setShared(clock);
    return clock;
}

double FakeClock::now() const {
    std::lock_guard<std::mutex> guard(mMutex);
    return mNow;
}

double FakeClock::monotonicNow() const {
    std::lock_guard<std::mutex> guard(mMutex);
    return mMonotonic;
}

void FakeClock::readBoth(double& wall, double& monotonic) const {
    std::lock_guard<std::mutex> guard(mMutex);
    wall = mNow;
    monotonic = mMonotonic;
}

void FakeClock::set(double time) {
    {
        std::lock_guard<std::mutex> guard(mMutex);
        // From 100, set(130) adds 30 to the monotonic time; set(90) leaves it as it was.
        if (time > mNow) mMonotonic += time - mNow;
        mNow = time;
    }
    RunLoop::wakeAll();
}

void FakeClock::advance(double seconds) {
    {
        std::lock_guard<std::mutex> guard(mMutex);
        mNow += seconds;
        mMonotonic += seconds;
    }
    RunLoop::wakeAll();
}

void FakeClock::advanceMonotonicTo(double time) {
    {
        std::lock_guard<std::mutex> guard(mMutex);
        // A target already reached changes neither time.
        if (time > mMonotonic) {
            mNow += time - mMonotonic;
            mMonotonic = time;
        }
    }
    RunLoop::wakeAll();
}

void FakeClock::stepWallClock(double seconds) {
    {
        std::lock_guard<std::mutex> guard(mMutex);
        mNow += seconds;
    }
    RunLoop::wakeAll();
}

} // namespace pf
