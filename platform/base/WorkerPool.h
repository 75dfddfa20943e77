#pragma once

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
    // A worker waiting for a job: the job is handed to it directly, under the pool's lock, and its own condition
    // wakes it. The worker sleeps at once (an atomic wait would spin and yield first: on a busy machine a yield
    // hands the processor to another program and the job waits for it), and waking a worker that is not asleep
    // yet costs no system call.
    struct Idle {
        std::condition_variable wake;
        std::function<void()> job; // set under the pool's lock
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
