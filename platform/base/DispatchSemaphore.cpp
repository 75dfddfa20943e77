#include "platform/base/DispatchSemaphore.h"

#include <algorithm>
#include <chrono>

#include "platform/base/Clock.h"

namespace pf {
namespace {

// A virtual clock wakes run loops when it moves, not condition variables: a wait on one looks at it this often.
constexpr double kVirtualClockLook = 0.001;

} // namespace

DispatchSemaphore::DispatchSemaphore(long value) : mValue(value) {}

void DispatchSemaphore::signal() {
    // Notify under the lock: a waiter woken by this signal commonly owns the semaphore and destroys it as soon as
    // its wait returns, which it cannot do before this lock is let go.
    std::lock_guard<std::mutex> lock(mMutex);
    ++mValue;
    mSignalled.notify_one();
}

bool DispatchSemaphore::wait(double seconds) {
    std::unique_lock<std::mutex> lock(mMutex);
    if (seconds < 0) {
        mSignalled.wait(lock, [this] { return mValue > 0; });
        --mValue;
        return true;
    }
    const double deadline = Clock::monotonicTime() + seconds;
    while (mValue <= 0) {
        auto clock = Clock::shared();
        double left = deadline - clock->monotonicNow();
        if (left <= 0) {
            return false;
        }
        double slice = clock->isVirtual() ? kVirtualClockLook : left;
        mSignalled.wait_for(lock, std::chrono::duration<double>(slice));
    }
    --mValue;
    return true;
}

} // namespace pf
