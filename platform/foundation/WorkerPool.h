#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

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
    WorkerPool() = default;
    void workerLoop();

    mutable std::mutex mMutex;
    std::condition_variable mCv;
    std::deque<std::function<void()>> mJobs;
    int mThreads = 0;
    int mIdle = 0;
    int mRunning = 0;
};

} // namespace pf
