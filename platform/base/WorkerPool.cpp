#include "platform/base/WorkerPool.h"

#include <thread>

#include "platform/base/RunLoop.h"

namespace pf {

WorkerPool& WorkerPool::shared() {
    static WorkerPool* pool = new WorkerPool; // never destroyed: workers outlive static destruction
    return *pool;
}

void WorkerPool::submit(std::function<void()> job) {
    if (!job) return;
    Idle* worker = nullptr;
    bool spawn = false;
    {
        std::lock_guard<std::mutex> guard(mMutex);
        if (!mIdle.empty()) {
            // The worker that went idle last is the one most likely still warm.
            worker = mIdle.back();
            mIdle.pop_back();
            worker->job = std::move(job);
            ++mRunning;
        } else {
            mJobs.push_back(std::move(job));
            if (mThreads < kMaxThreads) {
                ++mThreads;
                spawn = true;
            }
        }
    }
    if (worker) {
        worker->wake.notify_one(); // workers live for the whole program: no lock needed to reach it
    } else if (spawn) {
        std::thread([this] { workerLoop(); }).detach();
    }
}

bool WorkerPool::isBusy() const {
    std::lock_guard<std::mutex> guard(mMutex);
    return mRunning > 0 || !mJobs.empty();
}

void WorkerPool::workerLoop() {
    Idle me;
    std::unique_lock<std::mutex> lock(mMutex);
    for (;;) {
        std::function<void()> job;
        if (!mJobs.empty()) {
            job = std::move(mJobs.front());
            mJobs.pop_front();
            ++mRunning;
            lock.unlock();
        } else {
            mIdle.push_back(&me);
            me.wake.wait(lock, [&] { return me.job != nullptr; });
            job = std::move(me.job);
            me.job = nullptr;
            lock.unlock();
        }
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
