/*
 * Runs submitted jobs on detached threads that are started on demand and then kept. submit() hands
 * a job straight to an idle worker or queues it, and workerLoop() takes queued jobs before it goes
 * idle. Both decide under mMutex, so no job sits in the queue while a worker is listed as idle.
 * When the last job ends, the run loop's idle watcher is told.
 */
#include "platform/base/WorkerPool.h"

#include <sched.h>

#include <chrono>
#include <thread>

#include "platform/base/RunLoop.h"
#include "platform/base/Thread.h"

namespace pf {

WorkerPool& WorkerPool::shared() {
    static WorkerPool* pool = new WorkerPool; // never destroyed: workers outlive static destruction
    return *pool;
}

void WorkerPool::submit(std::function<void()> job) {
    if (!job) return;
    RunLoop::noteHandedWork();
    Idle* worker = nullptr;
    bool spawn = false;
    {
        std::lock_guard<std::mutex> guard(mMutex);
        if (!mIdle.empty()) {
            // The worker that went idle last is the one most likely still warm.
            worker = mIdle.back();
            mIdle.pop_back();
            worker->job = std::move(job);
            worker->handed.store(true);
            // Counted here and not by the worker, so isBusy() stays true between the hand-over and
            // the moment the worker wakes.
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
    // With a single processor nothing can hand a job over while the worker looks.
    const auto lookFor = Thread::availableProcessorCount() > 1
                             ? std::chrono::nanoseconds(static_cast<int64_t>(kLookBeforeSleepingSeconds * 1e9))
                             : std::chrono::nanoseconds(0);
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
            if (lookFor.count() > 0) {
                lock.unlock();
                auto until = std::chrono::steady_clock::now() + lookFor;
                while (!me.handed.load() && std::chrono::steady_clock::now() < until)
                    sched_yield();
                lock.lock();
            }
            // submit() has taken this worker off mIdle by the time the job is set; a job that came
            // during the look ends the wait at once.
            me.wake.wait(lock, [&] { return me.job != nullptr; });
            me.handed.store(false);
            job = std::move(me.job);
            me.job = nullptr;
            lock.unlock();
        }
        job();
        // Destroys the job's captures while the lock is free, since a destructor that calls
        // submit() would block on it, and before mRunning drops, so isBusy() still covers them.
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
