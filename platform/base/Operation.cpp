/*
 * Carries a unit of work from waiting to finished and tells the queues concerned. The state flags
 * are atomics, while dependencies, back links, the queue link and the completion block sit behind
 * one shared mutex. Both the default start() and concurrent operations end in setFinished(), which
 * wakes waiters, has the queue drop the operation, lets dependents' queues look again and submits
 * the completion block. The mutex is not recursive, so queues are called only after it is
 * released.
 */
#include "platform/base/Operation.h"

#include <algorithm>

#include "platform/base/OperationQueue.h"
#include "platform/base/OperationState.h"
#include "platform/base/RunLoop.h"
#include "platform/base/WorkerPool.h"

namespace pf {

std::mutex& operationMutex() {
    static std::mutex* m = new std::mutex;
    return *m;
}

std::condition_variable& operationCondition() {
    static std::condition_variable* cv = new std::condition_variable;
    return *cv;
}

Operation::Operation() = default;

Operation::~Operation() = default;

void Operation::start() {
    if (isFinished()) return;
    // A cancelled operation skips main() but must still finish, or its queue slot and anyone in
    // waitUntilFinished() would stay held.
    if (isCancelled()) {
        finish();
        return;
    }
    setExecuting(true);
    main();
    finish();
}

void Operation::cancel() {
    if (mCancelled.exchange(true)) return;
    // A waiting operation becomes ready; dependents treat a cancelled dependency as done.
    becameReadyOrFinished();
}

bool Operation::isReady() const {
    std::lock_guard<std::mutex> guard(operationMutex());
    return readyLocked();
}

// The caller holds operationMutex(). With one dependency finished and another cancelled but still
// running the answer is true; a dependency that is neither makes it false.
bool Operation::readyLocked() const {
    // Only the base flags are read here: a subclass's isCancelled() may take locks of its own, and this runs under
    // the operations' lock.
    if (mCancelled.load()) return true;
    for (const auto& dep : mDependencies)
        if (!dep->mFinished.load() && !dep->mCancelled.load()) return false;
    return true;
}

void Operation::addDependency(const std::shared_ptr<Operation>& op) {
    if (!op || op.get() == this) return;
    {
        std::lock_guard<std::mutex> guard(operationMutex());
        if (std::find(mDependencies.begin(), mDependencies.end(), op) != mDependencies.end()) return;
        mDependencies.push_back(op);
        // The back link is weak because the forward one owns: two strong links would keep both
        // operations alive.
        op->mDependents.push_back(weak_from_this());
    }
}

void Operation::removeDependency(const std::shared_ptr<Operation>& op) {
    std::shared_ptr<OperationQueue> queue;
    {
        std::lock_guard<std::mutex> guard(operationMutex());
        auto it = std::find(mDependencies.begin(), mDependencies.end(), op);
        if (it == mDependencies.end()) return;
        mDependencies.erase(it);
        auto& back = op->mDependents;
        back.erase(std::remove_if(back.begin(), back.end(),
                                  [&](const auto& w) { return w.expired() || w.lock().get() == this; }),
                   back.end());
        queue = mQueue.lock();
    }
    // Losing its last unfinished dependency can make this operation ready, so the queue has to
    // look again.
    if (queue) queue->schedule();
}

std::vector<std::shared_ptr<Operation>> Operation::dependencies() const {
    std::lock_guard<std::mutex> guard(operationMutex());
    return mDependencies;
}

void Operation::setCompletionBlock(std::function<void()> block) {
    std::lock_guard<std::mutex> guard(operationMutex());
    mCompletion = std::move(block);
}

std::function<void()> Operation::completionBlock() const {
    std::lock_guard<std::mutex> guard(operationMutex());
    return mCompletion;
}

void Operation::waitUntilFinished() {
    // Wake-ups this thread holds back may be what another loop needs to finish the operation, so
    // they go out before blocking.
    RunLoop::sendHeldWakeUps();
    std::unique_lock<std::mutex> lock(operationMutex());
    operationCondition().wait(lock, [&] { return mFinished.load(); });
}

void Operation::setExecuting(bool executing) {
    mExecuting.store(executing);
}

void Operation::setFinished(bool finished) {
    if (!finished) return; // finishing is final
    std::function<void()> completion;
    std::shared_ptr<OperationQueue> queue;
    {
        std::lock_guard<std::mutex> guard(operationMutex());
        // The flag flips under the mutex, so a waiter cannot test it and then miss the
        // notification; the exchange lets just one of several racing callers go on.
        if (mFinished.exchange(true)) return;
        completion = std::move(mCompletion);
        mCompletion = nullptr;
        queue = mQueue.lock();
    }
    operationCondition().notify_all();
    auto self = weak_from_this().lock();
    if (queue && self) queue->operationFinished(self);
    becameReadyOrFinished();
    if (completion) WorkerPool::shared().submit(std::move(completion));
}

void Operation::finish() {
    setExecuting(false);
    setFinished(true);
}

void Operation::becameReadyOrFinished() {
    // Declared outside the locked block: if one of these turns out to be the last reference,
    // ~OperationQueue takes the same mutex.
    std::vector<std::shared_ptr<OperationQueue>> queues;
    {
        std::lock_guard<std::mutex> guard(operationMutex());
        if (auto own = mQueue.lock()) queues.push_back(own);
        for (const auto& weak : mDependents)
            if (auto dependent = weak.lock())
                if (auto q = dependent->mQueue.lock()) queues.push_back(q);
    }
    // An operation with three dependents in its own queue collects that queue four times; removing
    // duplicates leaves one schedule() call.
    std::sort(queues.begin(), queues.end());
    queues.erase(std::unique(queues.begin(), queues.end()), queues.end());
    for (auto& q : queues)
        q->schedule();
}

// --- BlockOperation -----------------------------------------------------------------------------------------------

std::shared_ptr<BlockOperation> BlockOperation::create(std::function<void()> block) {
    auto op = std::make_shared<BlockOperation>();
    op->addExecutionBlock(std::move(block));
    return op;
}

void BlockOperation::addExecutionBlock(std::function<void()> block) {
    if (!block) return;
    std::lock_guard<std::mutex> guard(mBlocksMutex);
    mBlocks.push_back(std::move(block));
}

void BlockOperation::main() {
    std::vector<std::function<void()>> blocks;
    {
        std::lock_guard<std::mutex> guard(mBlocksMutex);
        // Blocks run from a local list without the lock, so one that calls addExecutionBlock()
        // does not deadlock.
        blocks.swap(mBlocks);
    }
    for (auto& b : blocks)
        b();
}

} // namespace pf
