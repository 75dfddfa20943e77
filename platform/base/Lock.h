#pragma once

#include <mutex>

namespace pf {

// The lock of a class (the platform's @synchronized on a class): a recursive mutex that lives for the whole program
// and is never destroyed, so it stays usable from static destructors and threads still running at exit.
// One per tag type: ClassLock<NFNetworkCenter>::mutex().
template <class Tag> struct ClassLock {
    static std::recursive_mutex& mutex() {
        static std::recursive_mutex* lock = new std::recursive_mutex;
        return *lock;
    }
};

using RecursiveLock = std::recursive_mutex;
using LockGuard = std::lock_guard<std::recursive_mutex>;

// "Create once, refuse a second instance": a singleton's allocation gate, used under the class lock.
class InstanceGate {
public:
    // Answers true for the first claim only (until released).
    bool claim() {
        std::lock_guard<std::mutex> guard(mMutex);
        if (mClaimed) return false;
        mClaimed = true;
        return true;
    }
    // The instance went away: the next claim succeeds again.
    void release() {
        std::lock_guard<std::mutex> guard(mMutex);
        mClaimed = false;
    }

private:
    mutable std::mutex mMutex;
    bool mClaimed = false;
};

} // namespace pf
