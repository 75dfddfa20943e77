#pragma once

#include <condition_variable>
#include <mutex>

namespace mediatest {

// Replies held until the test lets them go: a server's handler waits on the gate, the test opens it.
class Gate {
public:
    void open() {
        std::lock_guard<std::mutex> lock(mMutex);
        mOpen = true;
        mChanged.notify_all();
    }
    void wait() {
        std::unique_lock<std::mutex> lock(mMutex);
        mChanged.wait(lock, [&] { return mOpen; });
    }

private:
    std::mutex mMutex;
    std::condition_variable mChanged;
    bool mOpen = false;
};

} // namespace mediatest
