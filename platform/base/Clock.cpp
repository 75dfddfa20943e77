/*
 * Keeps the replaceable process-wide clock and converts between wall and monotonic time. Reads go
 * through shared(), which falls back to the system clock while the slot is empty.
 */
#include "platform/base/Clock.h"

#include <chrono>
#include <mutex>

#include "platform/base/RunLoop.h"

namespace pf {

namespace {

// Allocated once and never destroyed, so threads still running at process exit can lock it.
std::mutex& clockMutex() {
    static std::mutex* m = new std::mutex;
    return *m;
}

std::shared_ptr<Clock>& clockSlot() {
    static std::shared_ptr<Clock>* slot = new std::shared_ptr<Clock>;
    return *slot;
}

} // namespace

double SystemClock::now() const {
    auto since1970 = std::chrono::system_clock::now().time_since_epoch();
    double seconds = std::chrono::duration<double>(since1970).count();
    return seconds - kTimeIntervalBetween1970AndReferenceDate;
}

double SystemClock::monotonicNow() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::shared_ptr<Clock> Clock::system() {
    static std::shared_ptr<Clock>* clock = new std::shared_ptr<Clock>(std::make_shared<SystemClock>());
    return *clock;
}

std::shared_ptr<Clock> Clock::shared() {
    {
        std::lock_guard<std::mutex> guard(clockMutex());
        // Returns a counted copy, so a caller's clock outlives a replacement made meanwhile.
        if (clockSlot()) return clockSlot();
    }
    return system();
}

void Clock::setShared(std::shared_ptr<Clock> clock) {
    {
        std::lock_guard<std::mutex> guard(clockMutex());
        clockSlot() = std::move(clock);
    }
    // Done after unlocking, because woken loops read the clock and need the same mutex.
    RunLoop::wakeAll();
}

double Clock::currentTime() {
    return shared()->now();
}

double Clock::monotonicTime() {
    return shared()->monotonicNow();
}

double Clock::monotonicTimeForDate(double date) {
    if (date >= kDistantFuture || date <= kDistantPast) return date;
    double wall = 0, monotonic = 0;
    // Both times come from one clock. With wall 1000 and monotonic 50, date 1010 gives 60.
    shared()->readBoth(wall, monotonic);
    return date - wall + monotonic;
}

double Clock::dateForMonotonicTime(double time) {
    if (time >= kDistantFuture || time <= kDistantPast) return time;
    double wall = 0, monotonic = 0;
    shared()->readBoth(wall, monotonic);
    return time - monotonic + wall;
}

} // namespace pf
