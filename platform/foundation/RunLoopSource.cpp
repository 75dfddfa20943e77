/*
 * Runs a callback on a run loop whenever the source is signalled. signal() sets the flag before it
 * wakes the loop, so the woken loop finds it set. fireFromRunLoop() makes the call, and
 * invalidate() ends the source for good.
 */
#include "platform/foundation/RunLoopSource.h"

#include "platform/foundation/RunLoop.h"

namespace pf {

RunLoopSource::RunLoopSource(Callback callback) : mCallback(std::move(callback)) {}

RunLoopSource::~RunLoopSource() = default;

std::shared_ptr<RunLoopSource> RunLoopSource::create(Callback callback) {
    return std::shared_ptr<RunLoopSource>(new RunLoopSource(std::move(callback)));
}

void RunLoopSource::signal() {
    if (!mValid.load()) return;
    mSignalled.store(true);
    std::shared_ptr<RunLoop> loop;
    {
        std::lock_guard<std::mutex> guard(mMutex);
        loop = mRunLoop.lock();
    }
    if (loop) loop->wakeUp();
}

void RunLoopSource::fireFromRunLoop() {
    auto self = shared_from_this();
    // The call runs without mMutex, so the callback may itself call signal() or invalidate().
    // mFiring stops invalidate() from moving the callback out from under it.
    Callback* callback = nullptr;
    {
        std::lock_guard<std::mutex> guard(mMutex);
        if (!mValid.load() || !mCallback) return;
        ++mFiring;
        callback = &mCallback;
    }
    (*callback)();
    Callback released;
    {
        std::lock_guard<std::mutex> guard(mMutex);
        --mFiring;
        if (!mValid.load() && mFiring == 0) released = std::move(mCallback);
    }
}

void RunLoopSource::invalidate() {
    // Declared ahead of the guard's scope so that the callback's captures are destroyed after the
    // unlock.
    Callback released;
    std::shared_ptr<RunLoop> loop;
    {
        std::lock_guard<std::mutex> guard(mMutex);
        if (!mValid.exchange(false)) return;
        if (mFiring == 0) released = std::move(mCallback);
        loop = mRunLoop.lock();
    }
    if (loop) loop->dropInvalidSources();
}

} // namespace pf
