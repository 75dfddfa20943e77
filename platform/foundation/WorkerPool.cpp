#include "platform/foundation/WorkerPool.h"

#include <thread>

#include "platform/foundation/RunLoop.h"

namespace pf {

WorkerPool& WorkerPool::shared() {
    static WorkerPool* pool = new WorkerPool; // never destroyed: workers outlive static destruction
    return *pool;
}

void WorkerPool::submit(std::function<void()> job) {
    if (!job) return;
    bool spawn = false;
    {
        std::lock_guard<std::mutex> guard(mMutex);
        mJobs.push_back(std::move(job));
        if (static_cast<int>(mJobs.size()) > mIdle && mThreads < kMaxThreads) {
            ++mThreads;
            spawn = true;
        }
    }
    if (spawn) {
        std::thread([this] { workerLoop(); }).detach();
    } else {
        mCv.notify_one();
    }
}

bool WorkerPool::isBusy() const {
    std::lock_guard<std::mutex> guard(mMutex);
    return mRunning > 0 || !mJobs.empty();
}

void WorkerPool::workerLoop() {
    std::unique_lock<std::mutex> lock(mMutex);
    for (;;) {
        ++mIdle;
        mCv.wait(lock, [&] { return !mJobs.empty(); });
        --mIdle;
        auto job = std::move(mJobs.front());
        mJobs.pop_front();
        ++mRunning;
        lock.unlock();
        job();
        job = nullptr;
        lock.lock();
        --mRunning;
        if (mRunning == 0 && mJobs.empty()) {
            lock.unlock();
            RunLoop::notifyIdleWatcher();
            lock.lock();
        }
    }
}

} // namespace pf
