/*
 * Runs bodies on detached pthreads and gives every thread, started here or not, a Thread object
 * with a run loop. A started thread goes from start() through entry() to runBody(), which closes
 * the run loop and then publishes Finished to the callers waiting in join(). Threads started
 * elsewhere get an adopted object the first time current() is called on them, kept in a
 * thread-local holder. The main thread's identity and object sit in one mutex-guarded state, which
 * current(), main() and setMainThread() share.
 */
#include "platform/base/Thread.h"

#include <limits.h>
#include <pthread.h>
#include <sched.h>

#include <algorithm>

#include "platform/base/RunLoopSource.h"

namespace pf {

namespace {

struct MainState {
    std::mutex mutex;
    pthread_t id{};
    bool hasId = false;
    std::shared_ptr<Thread> thread;
};

MainState& mainState() {
    static MainState* state = new MainState; // never destroyed: other threads may ask at exit
    return *state;
}

// The thread that loads the foundation (static initialisation runs on the process's first thread) is the main one.
const bool gMainThreadRecorded = [] {
    auto& s = mainState();
    std::lock_guard<std::mutex> guard(s.mutex);
    s.id = pthread_self();
    s.hasId = true;
    return true;
}();

struct CurrentHolder {
    std::shared_ptr<Thread> thread;
    ~CurrentHolder() {
        if (!thread) return;
        // A thread that was not started by Thread ends here: its run loop takes no more work.
        if (auto loop = thread->runLoop()) loop->markDeadAtExit();
    }
};

thread_local CurrentHolder tCurrent;

} // namespace

Thread::Thread() = default;

Thread::~Thread() = default;

std::shared_ptr<Thread> Thread::create(Body body) {
    std::shared_ptr<Thread> thread(new Thread);
    thread->mBody = std::move(body);
    thread->mRunLoop = RunLoop::make();
    thread->mRunLoop->setOwner(thread);
    return thread;
}

std::shared_ptr<Thread> Thread::createRunLoopThread() {
    return create([] {
        auto loop = RunLoop::current();
        auto keepAlive = RunLoopSource::create([] {});
        loop->addSource(keepAlive, kDefaultRunLoopMode);
        loop->run();
        keepAlive->invalidate();
    });
}

void Thread::setName(std::string name) {
    std::lock_guard<std::mutex> guard(mMutex);
    mName = std::move(name);
}

std::string Thread::name() const {
    std::lock_guard<std::mutex> guard(mMutex);
    return mName;
}

void Thread::setPriority(double priority) {
    // Values outside the range are pulled in: 1.7 is stored as 1.0 and -2 as 0.0.
    mPriority.store(std::clamp(priority, 0.0, 1.0));
}

void Thread::setStackSize(std::size_t bytes) {
    std::lock_guard<std::mutex> guard(mMutex);
    mStackSize = bytes;
}

bool Thread::start() {
    std::lock_guard<std::mutex> guard(mMutex);
    // Refuses a second start, and also an adopted thread, which is already Executing and has no
    // body.
    if (mState.load() != State::Created || !mBody) return false;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    // No pthread_join is needed to free the thread's resources, because join() waits on
    // mFinishedCv instead.
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    if (mStackSize > 0) pthread_attr_setstacksize(&attr, std::max<std::size_t>(mStackSize, PTHREAD_STACK_MIN));
    // entry() takes over this heap-held reference, so the Thread outlives its body even if the
    // caller drops its own pointer at once.
    auto* keep = new std::shared_ptr<Thread>(shared_from_this());
    // Set before the thread exists, so isExecuting() is already true when the body runs. mMutex
    // stays held across pthread_create, which makes the new thread wait at name() in entry() until
    // start() has finished with the state.
    mState.store(State::Executing);
    pthread_t tid;
    int rc = pthread_create(&tid, &attr, &Thread::entry, keep);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        delete keep;
        mState.store(State::Created);
        return false;
    }
    return true;
}

void* Thread::entry(void* arg) {
    std::shared_ptr<Thread> self = std::move(*static_cast<std::shared_ptr<Thread>*>(arg));
    delete static_cast<std::shared_ptr<Thread>*>(arg);
    tCurrent.thread = self;
    std::string name = self->name();
    // Linux allows 16 bytes including the terminator and rejects longer names outright, so the
    // name is cut: "render-worker-main" becomes "render-worker-m".
    if (!name.empty()) pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
    self->runBody();
    return nullptr;
}

void Thread::runBody() {
    Body body;
    {
        std::lock_guard<std::mutex> guard(mMutex);
        // Moved out so that the body runs without mMutex, which name() and runLoop() also take,
        // and so that clearing the local destroys its captures on this thread before join() can
        // return.
        body = std::move(mBody);
    }
    body();
    body = nullptr;
    // Comes before Finished is published, so a caller released by join() finds the run loop
    // already marked dead.
    if (auto loop = runLoop()) loop->markDeadAtExit();
    {
        std::lock_guard<std::mutex> guard(mMutex);
        mState.store(State::Finished);
    }
    mFinishedCv.notify_all();
}

void Thread::cancel() {
    // The flag is set before the wake-up, so a run loop that wakes because of it can already see
    // the cancellation.
    mCancelled.store(true);
    if (auto loop = runLoop()) loop->wakeUp();
}

void Thread::join() {
    RunLoop::sendHeldWakeUps();
    std::unique_lock<std::mutex> lock(mMutex);
    // A thread that was never started is still Created, so the wait ends at once.
    mFinishedCv.wait(lock, [&] { return mState.load() != State::Executing; });
}

std::shared_ptr<RunLoop> Thread::runLoop() const {
    std::lock_guard<std::mutex> guard(mMutex);
    return mRunLoop;
}

void Thread::perform(std::function<void()> fn, bool waitUntilDone, const RunLoopModes& modes) {
    performOnThread(shared_from_this(), std::move(fn), waitUntilDone, modes);
}

namespace {

std::shared_ptr<Thread> makeAdopted() {
    std::shared_ptr<Thread> thread = Thread::create([] {});
    return thread;
}

} // namespace

std::shared_ptr<Thread> Thread::current() {
    if (tCurrent.thread) return tCurrent.thread;
    std::shared_ptr<Thread> thread;
    {
        auto& s = mainState();
        std::lock_guard<std::mutex> guard(s.mutex);
        // main() may already have made this object from another thread; using the same one keeps
        // work queued there and makes the pointer comparison in isMainThread() hold.
        if (s.hasId && pthread_equal(s.id, pthread_self())) {
            if (!s.thread) {
                s.thread = makeAdopted();
                s.thread->mName = "main";
            }
            thread = s.thread;
        }
    }
    if (!thread) thread = makeAdopted();
    {
        std::lock_guard<std::mutex> guard(thread->mMutex);
        // Removes the placeholder body from makeAdopted() and marks the thread as running, so
        // start() cannot launch a second thread for this object.
        thread->mBody = nullptr;
        thread->mState.store(State::Executing);
    }
    tCurrent.thread = thread;
    return thread;
}

std::shared_ptr<Thread> Thread::main() {
    auto& s = mainState();
    std::lock_guard<std::mutex> guard(s.mutex);
    if (!s.thread) {
        s.thread = makeAdopted();
        s.thread->mName = "main";
        s.thread->mBody = nullptr;
        s.thread->mState.store(State::Executing);
    }
    return s.thread;
}

int Thread::availableProcessorCount() {
    static const int count = [] {
        cpu_set_t set;
        if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
        return std::max(1, CPU_COUNT(&set));
    }();
    return count;
}

bool Thread::isMainThread() {
    return Thread::current() == Thread::main();
}

void Thread::setMainThread() {
    // Fetched before taking the lock, because current() may lock the same non-recursive mutex and
    // would deadlock.
    auto thread = Thread::current();
    auto& s = mainState();
    std::lock_guard<std::mutex> guard(s.mutex);
    s.id = pthread_self();
    s.hasId = true;
    s.thread = thread;
}

void performOnThread(const std::shared_ptr<Thread>& thread, std::function<void()> fn, bool waitUntilDone,
                     const RunLoopModes& modes) {
    // With no thread or no function there is nothing to run, so even a caller that asked to wait
    // returns at once.
    if (!thread || !fn) return;
    auto loop = thread->runLoop();
    if (!loop) return;
    if (waitUntilDone) {
        loop->performAndWait(std::move(fn), modes);
    } else {
        loop->perform(std::move(fn), modes);
    }
}

void performOnMainThread(std::function<void()> fn, bool waitUntilDone, const RunLoopModes& modes) {
    performOnThread(Thread::main(), std::move(fn), waitUntilDone, modes);
}

} // namespace pf
