#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace pf {

class OperationQueue;

// A unit of work for an OperationQueue (or started by hand).
//
// A plain (non-concurrent) operation overrides main(); the default start() runs it on the calling thread (a worker
// of the queue) and the operation is finished when main() returns.
// A concurrent operation (isConcurrent() true) overrides start(): it marks itself executing (setExecuting(true)),
// goes off to do its work, and reports the end with finish() (or setExecuting(false) + setFinished(true)), from any
// thread, at any later time. A queue counts it among its running operations from start() until it is finished.
// start() should look at isCancelled() first: a cancelled operation is still started so it can finish.
//
// Ready: every dependency finished or cancelled. Cancelling a waiting operation makes it ready at once.
class Operation : public std::enable_shared_from_this<Operation> {
public:
    // Queue priorities of the platform; any int is accepted, larger runs first.
    enum QueuePriority : int {
        kVeryLow = -8,
        kLow = -4,
        kNormal = 0,
        kHigh = 4,
        kVeryHigh = 8,
    };

    Operation();
    virtual ~Operation();
    Operation(const Operation&) = delete;
    Operation& operator=(const Operation&) = delete;

    virtual void start();
    virtual void main() {}
    virtual bool isConcurrent() const { return false; }
    // Sets the cancelled flag (once) and lets a waiting operation start. Overrides must call it.
    virtual void cancel();
    // Queues decide readiness on the flag Operation::cancel() sets, never through this override.
    virtual bool isCancelled() const { return mCancelled.load(); }

    bool isExecuting() const { return mExecuting.load(); }
    bool isFinished() const { return mFinished.load(); }
    bool isReady() const;

    void addDependency(const std::shared_ptr<Operation>& op);
    void removeDependency(const std::shared_ptr<Operation>& op);
    std::vector<std::shared_ptr<Operation>> dependencies() const;

    int queuePriority() const { return mPriority.load(); }
    void setQueuePriority(int priority) { mPriority.store(priority); }

    // Runs once, after the operation is finished, on a worker thread.
    void setCompletionBlock(std::function<void()> block);
    std::function<void()> completionBlock() const;

    // Blocks until the operation is finished (never call it from the operation's own work).
    void waitUntilFinished();

    // --- State changes of concurrent operations; safe from any thread.
    void setExecuting(bool executing);
    // Marking an operation finished is final: its queue frees its slot and its dependents may start.
    void setFinished(bool finished);
    // setExecuting(false) and setFinished(true).
    void finish();

private:
    friend class OperationQueue;
    void becameReadyOrFinished();
    bool readyLocked() const;

    std::atomic<bool> mCancelled{false};
    std::atomic<bool> mExecuting{false};
    std::atomic<bool> mFinished{false};
    std::atomic<int> mPriority{kNormal};
    // Guarded by the operations' shared lock (Operation.cpp).
    std::vector<std::shared_ptr<Operation>> mDependencies;
    std::vector<std::weak_ptr<Operation>> mDependents;
    std::weak_ptr<OperationQueue> mQueue;
    bool mStarted = false;
    std::function<void()> mCompletion;
};

// An operation that runs a list of blocks (one after the other) as its main().
class BlockOperation : public Operation {
public:
    static std::shared_ptr<BlockOperation> create(std::function<void()> block);
    void addExecutionBlock(std::function<void()> block);
    void main() override;

private:
    std::mutex mBlocksMutex;
    std::vector<std::function<void()>> mBlocks;
};

} // namespace pf
