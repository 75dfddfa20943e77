#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <utility>

namespace pf {

class RunLoop;

// What the run loop's sources (descriptor sources and signalled sources) share: the callback, called without the
// lock held, so that it may invalidate its own source; its release once the source is invalid and no call is
// running; and the run loop the source was added to.
template <class Callback> class SourceCallback {
public:
    explicit SourceCallback(Callback callback) : mCallback(std::move(callback)) {}

    bool isValid() const { return mValid.load(); }

    // Calls the callback unless the source is invalid; releases it afterwards when the source was invalidated
    // during the call.
    template <class... Args> void fire(Args&&... args) {
        Callback* callback = nullptr;
        {
            std::lock_guard<std::mutex> guard(mMutex);
            if (!mValid.load() || !mCallback) return;
            ++mFiring;
            callback = &mCallback;
        }
        (*callback)(std::forward<Args>(args)...);
        Callback released;
        {
            std::lock_guard<std::mutex> guard(mMutex);
            --mFiring;
            if (!mValid.load() && mFiring == 0) released = std::move(mCallback);
        }
    }

    // Marks the source invalid and hands over the callback to release (unless a call is running, which releases
    // it) and the run loop to tell; false when it was invalid already.
    bool invalidate(Callback& released, std::shared_ptr<RunLoop>& loop) {
        std::lock_guard<std::mutex> guard(mMutex);
        if (!mValid.exchange(false)) return false;
        if (mFiring == 0) released = std::move(mCallback);
        loop = mRunLoop.lock();
        return true;
    }

    std::shared_ptr<RunLoop> runLoop() const {
        std::lock_guard<std::mutex> guard(mMutex);
        return mRunLoop.lock();
    }
    void setRunLoop(std::weak_ptr<RunLoop> loop) {
        std::lock_guard<std::mutex> guard(mMutex);
        mRunLoop = std::move(loop);
    }

private:
    std::atomic<bool> mValid{true};
    mutable std::mutex mMutex;
    Callback mCallback;              // guarded by mMutex
    int mFiring = 0;                 // guarded by mMutex
    std::weak_ptr<RunLoop> mRunLoop; // guarded by mMutex
};

} // namespace pf
