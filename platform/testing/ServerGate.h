#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/testing/RealTimeWait.h"

namespace pf {

// A door a test server's handler waits at until the test opens it, so a reply is held as long as the test wants.
// A real-time safety limit ends a wait the test forgot to open, so a failing test ends instead of hanging.
class ServerGate {
public:
    void open() {
        std::lock_guard<std::mutex> lock(mMutex);
        mOpen = true;
        mChanged.notify_all();
    }
    void wait() {
        std::unique_lock<std::mutex> lock(mMutex);
        mChanged.wait_for(lock, std::chrono::duration<double>(realTimeSafetyLimit()), [&] { return mOpen; });
    }

private:
    std::mutex mMutex;
    std::condition_variable mChanged;
    bool mOpen = false;
};

} // namespace pf
