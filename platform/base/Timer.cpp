/*
 * Keeps a timer's fire time on the monotonic clock and runs its callback, from the run loop or
 * directly through fire(). The callback runs without mMutex held, so it may invalidate or move its
 * own timer. A count of running calls delays the callback's release until the last one ends.
 * Changes to the timer wake its run loop after the lock is dropped.
 */
#include "platform/base/Timer.h"

#include "platform/base/Clock.h"
#include "platform/base/RunLoop.h"

namespace pf {

// A repeating timer given an interval of 0 or less gets 0.0001 seconds, so its repeats move
// forward in time; a one-shot timer keeps the value it was given.
Timer::Timer(double fireTime, double interval, bool repeats, Callback callback)
    : mFireTime(fireTime), mInterval(repeats && interval <= 0 ? 0.0001 : interval), mRepeats(repeats),
      mCallback(std::move(callback)) {}

Timer::~Timer() = default;

std::shared_ptr<Timer> Timer::create(double fireDate, double interval, bool repeats, Callback callback) {
    return std::shared_ptr<Timer>(
        new Timer(Clock::monotonicTimeForDate(fireDate), interval, repeats, std::move(callback)));
}

std::shared_ptr<Timer> Timer::createWithInterval(double interval, bool repeats, Callback callback) {
    return std::shared_ptr<Timer>(new Timer(Clock::monotonicTime() + interval, interval, repeats, std::move(callback)));
}

double Timer::fireDate() const {
    return Clock::dateForMonotonicTime(mFireTime.load());
}

std::shared_ptr<Timer> Timer::scheduled(double interval, bool repeats, Callback callback) {
    auto timer = createWithInterval(interval, repeats, std::move(callback));
    RunLoop::current()->addTimer(timer, kDefaultRunLoopMode);
    return timer;
}

void Timer::fireFromRunLoop() {
    auto self = shared_from_this();
    Callback* callback = nullptr;
    {
        std::lock_guard<std::mutex> guard(mMutex);
        if (!mValid.load() || !mCallback) return;
        ++mFiring;
        // The pointer stays usable after unlocking because invalidate() leaves mCallback in place
        // while mFiring is above 0.
        callback = &mCallback;
    }
    (*callback)(*this);
    Callback released;
    {
        std::lock_guard<std::mutex> guard(mMutex);
        --mFiring;
        if (!mRepeats) mValid.store(false);
        // If the callback invalidated its own timer, mFiring was 1 then and drops to 0 here, so
        // the release happens now. The captures are destroyed after the lock is gone, since their
        // destructors may call back into this timer.
        if (!mValid.load() && mFiring == 0) released = std::move(mCallback);
    }
}

void Timer::fire() {
    fireFromRunLoop();
}

void Timer::invalidate() {
    Callback released;
    std::shared_ptr<RunLoop> loop;
    {
        std::lock_guard<std::mutex> guard(mMutex);
        if (!mValid.exchange(false)) return;
        if (mFiring == 0) released = std::move(mCallback);
        loop = mRunLoop.lock();
    }
    if (loop) loop->wakeUp();
}

void Timer::setFireDate(double date) {
    std::shared_ptr<RunLoop> loop;
    {
        std::lock_guard<std::mutex> guard(mMutex);
        if (!mValid.load()) return;
        // Stored before the wake-up, so the woken run loop can read the new time.
        mFireTime.store(Clock::monotonicTimeForDate(date));
        loop = mRunLoop.lock();
    }
    if (loop) loop->wakeUp();
}

} // namespace pf
