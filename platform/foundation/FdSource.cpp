/*
 * Runs a callback for a descriptor when a run loop reports events on it. mFiring, guarded by
 * mMutex, counts the calls in progress, so invalidating a source from inside its own callback
 * leaves the callable intact until the last call returns. It is then moved into a local and
 * destroyed after the mutex is released.
 */
#include "platform/foundation/FdSource.h"

#include "platform/foundation/RunLoop.h"

namespace pf {

FdSource::FdSource(int fd, unsigned interest, Callback callback)
    : mFd(fd), mInterest(interest & (kReadable | kWritable)), mCallback(std::move(callback)) {}

FdSource::~FdSource() = default;

std::shared_ptr<FdSource> FdSource::create(int fd, unsigned interest, Callback callback) {
    return std::shared_ptr<FdSource>(new FdSource(fd, interest, std::move(callback)));
}

void FdSource::setInterest(unsigned interest) {
    mInterest.store(interest & (kReadable | kWritable));
    std::shared_ptr<RunLoop> loop;
    {
        std::lock_guard<std::mutex> guard(mMutex);
        loop = mRunLoop.lock();
    }
    // wakeUp runs with mMutex released, so nothing it does can deadlock on this source's lock.
    if (loop) loop->wakeUp();
}

void FdSource::fireFromRunLoop(unsigned events) {
    // Keeps the source alive if the callback drops the last outside reference.
    auto self = shared_from_this();
    Callback* callback = nullptr;
    {
        std::lock_guard<std::mutex> guard(mMutex);
        if (!mValid.load() || !mCallback) return;
        ++mFiring;
        callback = &mCallback;
    }
    (*callback)(*this, events);
    Callback released;
    {
        std::lock_guard<std::mutex> guard(mMutex);
        --mFiring;
        if (!mValid.load() && mFiring == 0) released = std::move(mCallback);
    }
}

void FdSource::invalidate() {
    Callback released;
    std::shared_ptr<RunLoop> loop;
    {
        std::lock_guard<std::mutex> guard(mMutex);
        if (!mValid.exchange(false)) return;
        if (mFiring == 0) released = std::move(mCallback);
        loop = mRunLoop.lock();
    }
    if (loop) {
        // Take it out of the loop in every mode at once, so the descriptor leaves the epoll set now.
        loop->dropInvalidSources();
    }
}

} // namespace pf
