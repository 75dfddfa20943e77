/*
 * Runs tasks one after another on a private serial queue, while the choice of the next one is made
 * on the creator's queue. Appending or finishing a task posts a check there; the check moves the
 * front task into mRunning and hands it to the private queue, whose block clears mRunning and
 * posts the next check. The mutex guards the waiting list and mRunning and is not held during
 * run() or stop().
 */
#include "sdk/cloud/tasks/QueuedAsyncTaskHelper.h"

#include "platform/base/OperationQueue.h"

#include <algorithm>

std::shared_ptr<QueuedAsyncTaskHelper> QueuedAsyncTaskHelper::create() {
    return std::shared_ptr<QueuedAsyncTaskHelper>(new QueuedAsyncTaskHelper());
}

QueuedAsyncTaskHelper::QueuedAsyncTaskHelper()
    : mQueue(pf::OperationQueue::create()), mCreatorQueue(pf::OperationQueue::currentQueue()) {
    mQueue->setMaxConcurrentOperationCount(1);
    if (!mCreatorQueue) {
        mCreatorQueue = pf::OperationQueue::mainQueue();
    }
}

void QueuedAsyncTaskHelper::executeOnOriginalThread(std::function<void()> block) {
    mCreatorQueue->addOperationWithBlock(std::move(block));
}

void QueuedAsyncTaskHelper::appendQueuedAsyncTask(const std::shared_ptr<QueuedAsyncTask>& task) {
    if (task) {
        std::lock_guard lock(mMutex);
        auto same = [&](const std::shared_ptr<QueuedAsyncTask>& other) { return other && other->isEqual(*task); };
        // An equal task is dropped while it runs or waits; once it has finished it can be queued
        // again.
        if (!same(mRunning) && std::none_of(mTasks.begin(), mTasks.end(), same)) {
            mTasks.push_back(task);
        }
    }
    checkRunningStatus();
}

bool QueuedAsyncTaskHelper::removeQueuedAsyncTask(const std::shared_ptr<QueuedAsyncTask>& task) {
    if (!task) {
        return false;
    }
    std::shared_ptr<QueuedAsyncTask> stopped;
    bool removed = false;
    {
        std::lock_guard lock(mMutex);
        if (mRunning && mRunning->isEqual(*task)) {
            // mRunning stays set until run() returns, so the next task cannot start while this one
            // is still ending.
            stopped = mRunning;
        } else {
            auto it =
                std::find_if(mTasks.begin(), mTasks.end(), [&](const auto& other) { return other->isEqual(*task); });
            if (it != mTasks.end()) {
                stopped = *it;
                mTasks.erase(it);
                removed = true;
            }
        }
    }
    // Called after the lock is released, because the mutex is not recursive and a stop() that
    // calls back into the helper would deadlock.
    if (stopped) {
        stopped->stop();
    }
    return removed;
}

void QueuedAsyncTaskHelper::checkRunningStatus() {
    // The creator's queue may outlive the helper (the main queue does): it holds the helper weakly, so a check
    // still queued when the helper is let go neither keeps it alive nor forms a cycle through the queue.
    std::weak_ptr<QueuedAsyncTaskHelper> weakSelf = weak_from_this();
    mCreatorQueue->addOperationWithBlock([weakSelf] {
        if (auto self = weakSelf.lock()) {
            self->scheduleNext();
        }
    });
}

void QueuedAsyncTaskHelper::scheduleNext() {
    std::shared_ptr<QueuedAsyncTask> task;
    {
        std::lock_guard lock(mMutex);
        // Surplus checks end here; the running task's block posts a new one when it is done.
        if (mRunning || mTasks.empty()) {
            return;
        }
        task = mRunning = mTasks.front();
        mTasks.pop_front();
    }
    // The strong reference keeps the helper alive until the task has run and mRunning is cleared.
    auto self = shared_from_this();
    mQueue->addOperationWithBlock([self, task] {
        task->run();
        {
            std::lock_guard lock(self->mMutex);
            self->mRunning.reset();
        }
        self->checkRunningStatus();
    });
}

std::deque<std::shared_ptr<QueuedAsyncTask>> QueuedAsyncTaskHelper::tasks() const {
    std::lock_guard lock(mMutex);
    return mTasks;
}

std::shared_ptr<QueuedAsyncTask> QueuedAsyncTaskHelper::runningTask() const {
    std::lock_guard lock(mMutex);
    return mRunning;
}
