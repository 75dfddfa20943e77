#pragma once

#include <condition_variable>
#include <mutex>

namespace pf {

// A counting semaphore: signal() raises the count, wait() takes one from it, waiting while it is zero. Waits are
// measured on the shared clock, so a test's virtual clock moved past a deadline ends the wait as time passing does.
class DispatchSemaphore {
public:
    explicit DispatchSemaphore(long value = 0);
    DispatchSemaphore(const DispatchSemaphore&) = delete;
    DispatchSemaphore& operator=(const DispatchSemaphore&) = delete;

    // Raises the count, waking one waiter. Safe from any thread.
    void signal();
    // Takes one from the count, waiting up to `seconds` of the shared clock's monotonic time for one: true when it
    // took one, false once that much time passed without (the count is then left as it is). A negative time waits
    // without limit.
    bool wait(double seconds);

private:
    std::mutex mMutex;
    std::condition_variable mSignalled;
    long mValue;
};

} // namespace pf
