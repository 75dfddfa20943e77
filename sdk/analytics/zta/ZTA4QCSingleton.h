#pragma once

#include <memory>
#include <mutex>
#include <utility>

// The slot of one of the SDK's process-wide objects: made on first use, kept until the process ends (or until a
// test forgets it to stand for a new process).
template <class T> class ZTA4QCSingleton {
public:
    // The one slot of T; never destroyed, so threads still running at exit may use it.
    static ZTA4QCSingleton& slot() {
        static auto* shared = new ZTA4QCSingleton;
        return *shared;
    }

    std::shared_ptr<T> get() const {
        std::lock_guard<std::mutex> guard(mLock);
        return mInstance;
    }
    // The object, made by `make` when there is none yet.
    template <class Make> std::shared_ptr<T> getOrMake(Make&& make) {
        std::lock_guard<std::mutex> guard(mLock);
        if (!mInstance) mInstance = std::forward<Make>(make)();
        return mInstance;
    }
    // Empties the slot and answers what it held.
    std::shared_ptr<T> take() {
        std::lock_guard<std::mutex> guard(mLock);
        return std::exchange(mInstance, nullptr);
    }

private:
    mutable std::mutex mLock;
    std::shared_ptr<T> mInstance;
};
