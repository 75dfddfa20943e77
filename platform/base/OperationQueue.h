#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace pf {

class Operation;

// Runs operations on worker threads: at most maxConcurrentOperationCount at once (a concurrent operation holds its
// slot from start() until it is finished), highest queue priority first and, among equals, in the order added,
// each once it is ready. A suspended queue starts nothing new. Operations leave the queue when finished.
// Safe from any thread. A subclass may override addOperation / cancelAllOperations / setSuspended and call the base.
class OperationQueue : public std::enable_shared_from_this<OperationQueue> {
public:
    // Default concurrency: decided by the queue (a few per processor).
    static constexpr int kDefaultMaxConcurrentOperationCount = -1;

    static std::shared_ptr<OperationQueue> create();
    // The queue of the main thread: its operations start one at a time on the main run loop, in the common modes.
    static std::shared_ptr<OperationQueue> mainQueue();
    // The queue whose operation is starting on the calling thread; on the main thread the main queue; otherwise
    // none.
    static std::shared_ptr<OperationQueue> currentQueue();
    // Forgets the main queue (with the main run loop it belongs to); the next mainQueue() makes a fresh one.
    static void resetMainQueue();
    virtual ~OperationQueue();

    // Adds an operation (ignored when it is null, finished, executing or already in a queue).
    virtual void addOperation(const std::shared_ptr<Operation>& op);
    void addOperations(const std::vector<std::shared_ptr<Operation>>& ops, bool waitUntilFinished);
    void addOperationWithBlock(std::function<void()> block);

    // The operations not yet finished, in the order added.
    std::vector<std::shared_ptr<Operation>> operations() const;
    std::size_t operationCount() const;

    int maxConcurrentOperationCount() const;
    void setMaxConcurrentOperationCount(int count);

    virtual void setSuspended(bool suspended);
    bool isSuspended() const;

    // Cancels every operation in the queue.
    virtual void cancelAllOperations();
    // Blocks until the queue is empty (never call it from work the queue must do).
    void waitUntilAllOperationsAreFinished();

    void setName(std::string name);
    std::string name() const;

    struct Impl;

protected:
    OperationQueue();

private:
    friend class Operation;
    void schedule();
    void operationFinished(const std::shared_ptr<Operation>& op);

    std::unique_ptr<Impl> d;
};

} // namespace pf
