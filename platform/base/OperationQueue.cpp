/*
 * Holds operations until they are ready and a slot is free, then hands them to worker threads or,
 * for the main queue, to the main run loop. Adding, resuming, changing the limit and finishing all
 * lead to schedule(), which picks what may start under the operations' lock and hands it over
 * after unlocking. When an operation ends, operationFinished() removes it, frees its slot and
 * schedules again, so the queue needs no thread of its own.
 */
#include "platform/base/OperationQueue.h"

#include <algorithm>
#include <thread>

#include "platform/base/Operation.h"
#include "platform/base/OperationState.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Thread.h"
#include "platform/base/WorkerPool.h"

namespace pf {

struct OperationQueue::Impl {
    // All guarded by operationMutex().
    std::vector<std::shared_ptr<Operation>> operations; // not finished, in the order added
    int maxConcurrent = kDefaultMaxConcurrentOperationCount;
    bool suspended = false;
    int running = 0; // slots held: started and not finished
    std::string name;
    bool onMainRunLoop = false;
};

namespace {

// The queue whose operation is starting on this thread.
thread_local OperationQueue* tCurrentQueue = nullptr;

// Restores the earlier value rather than null, since an operation's start may run the loop and
// begin another operation on the same thread.
struct CurrentQueueScope {
    explicit CurrentQueueScope(OperationQueue* queue) : previous(tCurrentQueue) { tCurrentQueue = queue; }
    ~CurrentQueueScope() { tCurrentQueue = previous; }
    OperationQueue* previous;
};

// Counted once: the count reads a system file, and every scheduling pass asks for it.
int defaultConcurrency() {
    // With 8 hardware threads the limit is 16; with 1, or with 0 when the count is unknown, it is
    // 4.
    static const int concurrency = std::max(4, static_cast<int>(std::thread::hardware_concurrency()) * 2);
    return concurrency;
}

} // namespace

OperationQueue::OperationQueue() : d(std::make_unique<Impl>()) {}

// Operations can outlive the queue, so their links are cleared. The list itself is released with
// d, after the guard is gone, so operations destroyed with it are not destroyed under the lock.
OperationQueue::~OperationQueue() {
    std::lock_guard<std::mutex> guard(operationMutex());
    for (auto& op : d->operations)
        op->mQueue.reset();
}

std::shared_ptr<OperationQueue> OperationQueue::create() {
    return std::shared_ptr<OperationQueue>(new OperationQueue);
}

namespace {
std::mutex gMainQueueMutex;
// Never destroyed: threads that live for the whole program may still reach it while exit runs.
std::shared_ptr<OperationQueue>& gMainQueue = *new std::shared_ptr<OperationQueue>;
} // namespace

std::shared_ptr<OperationQueue> OperationQueue::mainQueue() {
    std::lock_guard<std::mutex> lock(gMainQueueMutex);
    if (!gMainQueue) {
        gMainQueue.reset(new OperationQueue);
        gMainQueue->d->onMainRunLoop = true;
        gMainQueue->d->maxConcurrent = 1;
        gMainQueue->d->name = "NSOperationQueue Main Queue";
    }
    return gMainQueue;
}

void OperationQueue::resetMainQueue() {
    std::lock_guard<std::mutex> lock(gMainQueueMutex);
    gMainQueue.reset();
}

std::shared_ptr<OperationQueue> OperationQueue::currentQueue() {
    if (tCurrentQueue) return tCurrentQueue->shared_from_this();
    return Thread::isMainThread() ? mainQueue() : nullptr;
}

void OperationQueue::addOperation(const std::shared_ptr<Operation>& op) {
    if (!op) return;
    {
        std::lock_guard<std::mutex> guard(operationMutex());
        // Checked and linked under one lock, so two queues adding the same operation at once
        // cannot both take it.
        if (op->isFinished() || op->isExecuting() || op->mStarted || !op->mQueue.expired()) return;
        op->mQueue = weak_from_this();
        d->operations.push_back(op);
    }
    schedule();
}

void OperationQueue::addOperations(const std::vector<std::shared_ptr<Operation>>& ops, bool waitUntilFinished) {
    for (const auto& op : ops)
        addOperation(op);
    if (!waitUntilFinished) return;
    for (const auto& op : ops)
        if (op) op->waitUntilFinished();
}

void OperationQueue::addOperationWithBlock(std::function<void()> block) {
    addOperation(BlockOperation::create(std::move(block)));
}

std::vector<std::shared_ptr<Operation>> OperationQueue::operations() const {
    std::lock_guard<std::mutex> guard(operationMutex());
    return d->operations;
}

std::size_t OperationQueue::operationCount() const {
    std::lock_guard<std::mutex> guard(operationMutex());
    return d->operations.size();
}

int OperationQueue::maxConcurrentOperationCount() const {
    std::lock_guard<std::mutex> guard(operationMutex());
    return d->maxConcurrent;
}

void OperationQueue::setMaxConcurrentOperationCount(int count) {
    {
        std::lock_guard<std::mutex> guard(operationMutex());
        // Any negative count becomes the default, so -5 is stored as -1; 0 keeps new operations
        // from starting.
        d->maxConcurrent = count < 0 ? kDefaultMaxConcurrentOperationCount : count;
    }
    schedule();
}

void OperationQueue::setSuspended(bool suspended) {
    {
        std::lock_guard<std::mutex> guard(operationMutex());
        d->suspended = suspended;
    }
    if (!suspended) schedule();
}

bool OperationQueue::isSuspended() const {
    std::lock_guard<std::mutex> guard(operationMutex());
    return d->suspended;
}

// Works on a copy because cancel() takes the operations' lock. Waiting operations become ready,
// and the queue still starts them so that start() can finish them; in a suspended queue they stay
// listed until it resumes.
void OperationQueue::cancelAllOperations() {
    for (auto& op : operations())
        op->cancel();
}

void OperationQueue::waitUntilAllOperationsAreFinished() {
    RunLoop::sendHeldWakeUps();
    std::unique_lock<std::mutex> lock(operationMutex());
    operationCondition().wait(lock, [&] { return d->operations.empty(); });
}

void OperationQueue::setName(std::string name) {
    std::lock_guard<std::mutex> guard(operationMutex());
    d->name = std::move(name);
}

std::string OperationQueue::name() const {
    std::lock_guard<std::mutex> guard(operationMutex());
    return d->name;
}

void OperationQueue::schedule() {
    std::vector<std::shared_ptr<Operation>> toStart;
    {
        std::lock_guard<std::mutex> guard(operationMutex());
        if (d->suspended) return;
        int limit = d->maxConcurrent < 0 ? defaultConcurrency() : d->maxConcurrent;
        while (d->running < limit) {
            std::shared_ptr<Operation> best;
            for (auto& op : d->operations) {
                if (op->mStarted || !op->readyLocked()) continue;
                // The strict comparison keeps the earlier of equals: priorities 0, 4, 4 are picked
                // second, third, first.
                if (!best || op->queuePriority() > best->queuePriority()) best = op;
            }
            if (!best) break;
            // Marked and counted before the lock is released, so another pass cannot pick it again
            // or exceed the limit.
            best->mStarted = true;
            ++d->running;
            toStart.push_back(std::move(best));
        }
    }
    std::weak_ptr<OperationQueue> weak = weak_from_this();
    for (auto& op : toStart) {
        // The closure owns the operation but not the queue, and the operation starts even if the
        // queue is gone. While start() runs, the local strong reference keeps the scope's raw
        // pointer valid.
        auto run = [op, weak] {
            auto queue = weak.lock();
            CurrentQueueScope scope(queue.get());
            op->start();
        };
        if (d->onMainRunLoop)
            RunLoop::main()->perform(std::move(run));
        else
            WorkerPool::shared().submit(std::move(run));
    }
}

void OperationQueue::operationFinished(const std::shared_ptr<Operation>& op) {
    {
        std::lock_guard<std::mutex> guard(operationMutex());
        auto it = std::find(d->operations.begin(), d->operations.end(), op);
        if (it == d->operations.end()) return;
        d->operations.erase(it);
        // An operation started by hand while it waited here held no slot.
        if (op->mStarted) --d->running;
    }
    // setFinished() notified before the removal, when the list still held this operation, so
    // waiters for an empty queue need this second signal.
    operationCondition().notify_all();
    schedule();
}

} // namespace pf
