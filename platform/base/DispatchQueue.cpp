/*
 * Turns blocks into work for a thread's run loop, which supplies the ordering and the delays. The
 * main queue holds no thread of its own; the others own one that their destructor cancels.
 */
#include "platform/base/DispatchQueue.h"

#include "platform/base/RunLoop.h"
#include "platform/base/Thread.h"

namespace pf {

DispatchQueue::DispatchQueue(std::string label, std::shared_ptr<Thread> thread, bool isMain)
    : mLabel(std::move(label)), mThread(std::move(thread)), mIsMain(isMain) {}

DispatchQueue::~DispatchQueue() {
    // The queue's thread runs what is still queued, then ends.
    if (mThread) mThread->cancel();
}

std::shared_ptr<DispatchQueue> DispatchQueue::main() {
    static std::shared_ptr<DispatchQueue>* queue =
        new std::shared_ptr<DispatchQueue>(new DispatchQueue("com.apple.main-thread", nullptr, true));
    return *queue;
}

std::shared_ptr<DispatchQueue> DispatchQueue::createSerial(const std::string& label) {
    // The thread is named and running before the queue exists, so blocks can be queued at once.
    auto thread = Thread::createRunLoopThread();
    thread->setName(label);
    thread->start();
    return std::shared_ptr<DispatchQueue>(new DispatchQueue(label, std::move(thread), false));
}

std::shared_ptr<DispatchQueue> DispatchQueue::global() {
    // Never destroyed, so its thread isn't cancelled at exit.
    static std::shared_ptr<DispatchQueue>* queue = new std::shared_ptr<DispatchQueue>(createSerial("com.kemmo.global"));
    return *queue;
}

std::shared_ptr<Thread> DispatchQueue::thread() const {
    // Looked up on each call, so the main queue follows a change of main thread.
    return mIsMain ? Thread::main() : mThread;
}

bool DispatchQueue::isCurrent() const {
    return Thread::current() == thread();
}

void DispatchQueue::async(Block block) {
    if (!block) return;
    thread()->runLoop()->perform(std::move(block), {kRunLoopCommonModes});
}

void DispatchQueue::after(double delay, Block block) {
    if (!block) return;
    thread()->runLoop()->performAfterDelay(std::move(block), delay, {kRunLoopCommonModes});
}

void DispatchQueue::sync(Block block) {
    if (!block) return;
    // Waiting here for its own run loop would block the thread that has to run the block.
    if (isCurrent()) {
        block();
        return;
    }
    thread()->runLoop()->performAndWait(std::move(block), {kRunLoopCommonModes});
}

} // namespace pf
