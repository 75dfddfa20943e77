#pragma once

#include <mutex>
#include <utility>

// One entry of a service registry: read and replaced under its own lock, from any thread.
template <class T> class ZRServiceSlot {
public:
    T get() const {
        std::lock_guard<std::mutex> guard(mLock);
        return mValue;
    }
    void set(T value) {
        std::lock_guard<std::mutex> guard(mLock);
        mValue = std::move(value);
    }
    void reset() { set(T{}); }

private:
    mutable std::mutex mLock;
    T mValue{};
};
