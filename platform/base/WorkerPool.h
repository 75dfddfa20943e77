#pragma once

#include <atomic>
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
    // A worker waiting for a job: the job is handed to it directly and its own word wakes it.
    struct Idle {
        std::atomic<int> ready{0}; // 1 once `job` is set
        std::function<void()> job;
    };

    WorkerPool() = default;
    void workerLoop();

    mutable std::mutex mMutex;
    std::deque<std::function<void()>> mJobs; // waiting for a worker
    std::vector<Idle*> mIdle;                 // the most recently idle last
    int mThreads = 0;
    int mRunning = 0; // jobs handed to a worker and not yet done
};

} // namespace pf
