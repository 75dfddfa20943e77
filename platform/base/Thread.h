#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/base/RunLoop.h"

namespace pf {

// A thread of the app. Every thread has a run loop, made with the Thread object so that performs can be queued
// before it starts; the thread's body usually runs it. Thread::current() also answers for threads not started here
// (made on demand).
//
// The main thread is the thread that loaded the foundation (the process's first thread), unless a test designates
// another one with setMainThread().
class Thread : public std::enable_shared_from_this<Thread> {
public:
    using Body = std::function<void()>;

    // A thread that runs `body` once started, then ends.
    static std::shared_ptr<Thread> create(Body body);
    // A thread whose body keeps its run loop running (a source that never fires keeps it alive), until cancelled.
    static std::shared_ptr<Thread> createRunLoopThread();

    ~Thread();

    // Settings, taken into account by start().
    void setName(std::string name);
    std::string name() const;
    // 0.0 (lowest) .. 1.0 (highest), 0.5 by default. Recorded; the scheduler's policy is left as it is.
    void setPriority(double priority);
    double priority() const { return mPriority.load(); }
    // Bytes of stack; 0 means the system's default. Values under the system minimum are raised to it.
    void setStackSize(std::size_t bytes);
    std::size_t stackSize() const { return mStackSize; }

    // Starts the thread (once). Answers false when it could not be started.
    bool start();
    bool isExecuting() const { return mState.load() == State::Executing; }
    bool isFinished() const { return mState.load() == State::Finished; }
    // Asks the thread to end: sets the flag and wakes its run loop; RunLoop::run() then returns once nothing is
    // queued. A body of its own must look at isCancelled() itself.
    void cancel();
    bool isCancelled() const { return mCancelled.load(); }
    // Waits for a thread started with start() to end (never call it on the thread itself).
    void join();

    // The thread's run loop.
    std::shared_ptr<RunLoop> runLoop() const;

    // Queues fn on this thread's run loop (see performOnThread).
    void perform(std::function<void()> fn, bool waitUntilDone = false,
                 const RunLoopModes& modes = {kRunLoopCommonModes});

    static std::shared_ptr<Thread> current();
    static std::shared_ptr<Thread> main();
    static bool isMainThread();
    // How many processors the process may run on (its affinity when first asked), at least 1.
    static int availableProcessorCount();
    // Makes the calling thread the main thread (tests drive the main run loop from their own thread).
    static void setMainThread();

private:
    friend class RunLoop;
    enum class State { Created, Executing, Finished };
    Thread();
    static void* entry(void* arg);
    void runBody();

    mutable std::mutex mMutex;
    std::string mName;
    std::atomic<double> mPriority{0.5};
    std::size_t mStackSize = 0;
    Body mBody;
    std::shared_ptr<RunLoop> mRunLoop; // guarded by mMutex (replaced by RunLoop::resetCurrentForTesting)
    std::atomic<State> mState{State::Created};
    std::atomic<bool> mCancelled{false};
    std::condition_variable mFinishedCv; // with mMutex
};

// Queues fn on the thread's run loop, in the given modes (by default the common modes), in order with the other
// performs to that thread. With waitUntilDone the caller blocks until fn has run; on the thread itself fn then runs
// inline at once. A thread that has ended drops the call (a waiting caller returns).
void performOnThread(const std::shared_ptr<Thread>& thread, std::function<void()> fn, bool waitUntilDone,
                     const RunLoopModes& modes = {kRunLoopCommonModes});
// The same onto the main thread.
void performOnMainThread(std::function<void()> fn, bool waitUntilDone,
                         const RunLoopModes& modes = {kRunLoopCommonModes});

} // namespace pf
