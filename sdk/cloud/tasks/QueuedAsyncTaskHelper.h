#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace pf {
class OperationQueue;
}

// A task of the helper's queue: run() does its whole work before returning; stop() asks it to end early.
class QueuedAsyncTask {
public:
    virtual ~QueuedAsyncTask() = default;
    virtual void run() = 0;
    virtual void stop() = 0;
    // Equal tasks are queued once; by default a task equals only itself.
    virtual bool isEqual(const QueuedAsyncTask& other) const { return this == &other; }
};

class QueuedAsyncTaskDelegate {
public:
    virtual ~QueuedAsyncTaskDelegate() = default;
    virtual void executeOnOriginalThread(std::function<void()> block) = 0;
};

// Hands blocks back to the operation queue of the thread that made it (the main queue when that thread has none),
// and runs queued tasks one at a time, in order, on a private serial queue.
class QueuedAsyncTaskHelper : public QueuedAsyncTaskDelegate,
                              public std::enable_shared_from_this<QueuedAsyncTaskHelper> {
public:
    static std::shared_ptr<QueuedAsyncTaskHelper> create();

    void executeOnOriginalThread(std::function<void()> block) override;
    void appendQueuedAsyncTask(const std::shared_ptr<QueuedAsyncTask>& task);
    // NO for the running task (which is asked to stop), for no task and for a task not queued; YES when a waiting
    // task was stopped and removed.
    bool removeQueuedAsyncTask(const std::shared_ptr<QueuedAsyncTask>& task);
    void checkRunningStatus();

    std::deque<std::shared_ptr<QueuedAsyncTask>> tasks() const;
    std::shared_ptr<QueuedAsyncTask> runningTask() const;
    const std::shared_ptr<pf::OperationQueue>& operationQueue() const { return mQueue; }
    const std::shared_ptr<pf::OperationQueue>& currentOperationQueue() const { return mCreatorQueue; }

private:
    QueuedAsyncTaskHelper();
    void scheduleNext();

    mutable std::mutex mMutex;
    std::deque<std::shared_ptr<QueuedAsyncTask>> mTasks;
    std::shared_ptr<QueuedAsyncTask> mRunning;
    std::shared_ptr<pf::OperationQueue> mQueue;
    std::shared_ptr<pf::OperationQueue> mCreatorQueue;
};
