#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace pf {

class RunLoop;

// A run-loop timer. It fires on the run loop it was added to (one run loop, any number of modes) when the shared
// clock reaches its fire date. The date is kept on the clock's monotonic scale: given as a wall date, it is taken as
// "that many seconds from now", so a later step of the wall clock neither brings the firing forward nor holds it
// back. A repeating timer fires again every interval: normally on the grid of its first fire
// date; when it fires a whole interval or more late (a first fire date in the past, a stalled thread), the grid
// starts again from the moment it fired. A non-repeating timer is invalidated when it fires.
// The run loop keeps the timer alive while it is valid and scheduled; invalidate() removes it from its run loop and
// releases the callback (and what it captured).
class Timer : public std::enable_shared_from_this<Timer> {
public:
    using Callback = std::function<void(Timer&)>;

    // A timer that first fires at fireDate (seconds since the reference date; a date in the past fires at once).
    static std::shared_ptr<Timer> create(double fireDate, double interval, bool repeats, Callback callback);
    // A timer that first fires `interval` seconds from now.
    static std::shared_ptr<Timer> createWithInterval(double interval, bool repeats, Callback callback);
    // As createWithInterval, and added to the current thread's run loop in the default mode.
    static std::shared_ptr<Timer> scheduled(double interval, bool repeats, Callback callback);

    ~Timer();

    // Runs the callback now, without changing the fire date; a non-repeating timer is invalidated afterwards.
    void fire();
    // Stops the timer for good and removes it from its run loop. Safe from any thread and from its own callback.
    void invalidate();
    bool isValid() const { return mValid.load(); }

    // The next fire date as the wall clock now reads it.
    double fireDate() const;
    // Moves the next fire date (a valid timer only); wakes its run loop.
    void setFireDate(double date);
    // The next firing on the clock's monotonic scale.
    double fireTime() const { return mFireTime.load(); }
    double timeInterval() const { return mInterval; }
    bool repeats() const { return mRepeats; }

private:
    friend class RunLoop;
    void fireFromRunLoop();
    Timer(double fireTime, double interval, bool repeats, Callback callback);

    std::atomic<double> mFireTime; // monotonic
    double mInterval;
    bool mRepeats;
    std::atomic<bool> mValid{true};
    mutable std::mutex mMutex;
    Callback mCallback;              // guarded by mMutex; released at invalidation (after a firing in progress)
    int mFiring = 0;                 // guarded by mMutex
    std::weak_ptr<RunLoop> mRunLoop; // guarded by mMutex; set once when first added
};

} // namespace pf
