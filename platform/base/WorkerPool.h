#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

namespace pf {

// The worker threads behind operation queues: a job runs on an idle worker, or on a new one (up to a cap, past
// which jobs wait). Workers live for the whole program.
class WorkerPool {
public:
    static constexpr int kMaxThreads = 64;

    static WorkerPool& shared();

    void submit(std::function<void()> job);
    // Whether any job is queued or running (test drivers wait for this to clear).
    bool isBusy() const;

private:
    // How long a worker that has just finished a job looks for the next one before it sleeps: a caller that hands
    // out jobs one after the other (a request started as the last one ends) then reaches a worker that is awake.
    // While it looks it gives its processor to any thread ready to run there.
    static constexpr double kLookBeforeSleepingSeconds = 100e-6;

    // A worker waiting for a job: the job is handed to it directly, under the pool's lock, and its own condition
    // wakes it when it sleeps; waking a worker that is not asleep costs no system call.
    struct Idle {
        std::condition_variable wake;
        std::function<void()> job;       // set under the pool's lock
        std::atomic<bool> handed{false}; // set with `job`: seen without the lock by a worker that looks
    };

    WorkerPool() = default;
    void workerLoop();

    mutable std::mutex mMutex;
    std::deque<std::function<void()>> mJobs; // waiting for a worker
    std::vector<Idle*> mIdle;                // the most recently idle last
    int mThreads = 0;
    int mRunning = 0; // jobs handed to a worker and not yet done
};

} // namespace pf
