/*
 * Runs submitted jobs on detached threads. submit() hands a job straight to a parked worker or,
 * with none parked, queues it and starts a thread if the cap allows; a worker drains the queue
 * before it parks again. One mutex guards the queue, the idle list and the counts, while a parked
 * worker sleeps on its own state word.
 */
#include "platform/foundation/WorkerPool.h"

#include <thread>

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/foundation/RunLoop.h"

namespace pf {

namespace {

// Returns at once when the word no longer holds expected, so a wake sent just before the sleep
// isn't lost.
void futexWait(std::atomic<int>* word, int expected) {
    ::syscall(SYS_futex, reinterpret_cast<int*>(word), FUTEX_WAIT_PRIVATE, expected, nullptr, nullptr, 0);
}

void futexWake(std::atomic<int>* word) {
    ::syscall(SYS_futex, reinterpret_cast<int*>(word), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

} // namespace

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
            // Counted here and not by the worker, so isBusy() stays true while the job changes
            // hands.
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
        // Publishes the job stored above. A worker still in kWaiting needs no wake: its own
        // exchange fails and it goes straight to the job.
        if (worker->state.exchange(Idle::kHasJob, std::memory_order_acq_rel) == Idle::kAsleep)
            futexWake(&worker->state);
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
            me.state.store(Idle::kWaiting, std::memory_order_relaxed);
            mIdle.push_back(&me);
            lock.unlock();
            int expected = Idle::kWaiting;
            if (me.state.compare_exchange_strong(expected, Idle::kAsleep, std::memory_order_acq_rel)) {
                while (me.state.load(std::memory_order_acquire) != Idle::kHasJob)
                    futexWait(&me.state, Idle::kAsleep);
            }
            job = std::move(me.job);
            me.job = nullptr;
        }
        job();
        // Destroys the captures before the lock is taken, so a destructor that calls submit()
        // doesn't deadlock.
        job = nullptr;
        lock.lock();
        --mRunning;
        if (mRunning == 0 && mJobs.empty()) {
            lock.unlock();
            // Called unlocked so that it can use the pool; the next pass picks up jobs queued
            // meanwhile.
            RunLoop::notifyIdleWatcher();
            lock.lock();
        }
    }
}

} // namespace pf
