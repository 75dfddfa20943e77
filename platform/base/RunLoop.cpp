#include "platform/base/RunLoop.h"

#include <poll.h>
#include <sched.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <limits>
#include <map>
#include <mutex>
#include <set>

#include "platform/base/Clock.h"
#include "platform/base/FdSource.h"
#include "platform/base/RunLoopSource.h"
#include "platform/base/Thread.h"
#include "platform/base/Timer.h"

namespace pf {

namespace {

constexpr uint64_t kWakeId = 0;

// The run loop whose passes are in progress on this thread (the innermost run).
thread_local RunLoop* tRunningLoop = nullptr;
// Whether this thread holds wake-ups of other loops back while its loop runs, and those held back.
thread_local bool tHoldsWakeUps = false;
thread_local std::vector<std::weak_ptr<RunLoop>> tHeldWakeUps;
// Whether the wake-ups held now have already been kept through one short wait (see runPasses).
thread_local bool tHeldThroughWait = false;
// How long, at most, held wake-ups wait for what the loop's next event brings before they go out.
constexpr int kHeldWakeUpWaitMs = 1;
// How long this thread's loop looks for events before it sleeps (setSpinsBeforeSleeping); zero: not at all.
thread_local std::chrono::nanoseconds tSpin{0};
// The same for the next wait only (lookBeforeNextSleep).
thread_local std::chrono::nanoseconds tSpinOnce{0};

struct Registry {
    std::mutex mutex;
    std::vector<RunLoop*> loops;
    std::weak_ptr<RunLoop> idleWatcher;
};

Registry& registry() {
    static Registry* r = new Registry; // never destroyed: threads may outlive static destruction
    return *r;
}

bool modesContain(const RunLoopModes& modes, const std::string& mode) {
    return std::find(modes.begin(), modes.end(), mode) != modes.end();
}

void addMode(RunLoopModes& modes, const std::string& mode) {
    if (!modesContain(modes, mode)) modes.push_back(mode);
}

void removeMode(RunLoopModes& modes, const std::string& mode) {
    modes.erase(std::remove(modes.begin(), modes.end(), mode), modes.end());
}

uint32_t epollMask(unsigned interest) {
    uint32_t mask = 0;
    if (interest & FdSource::kReadable) mask |= EPOLLIN | EPOLLRDHUP;
    if (interest & FdSource::kWritable) mask |= EPOLLOUT;
    return mask;
}

} // namespace

struct RunLoop::Impl {
    struct TimerEntry {
        std::shared_ptr<Timer> timer;
        RunLoopModes modes;
    };
    struct FdEntry {
        std::shared_ptr<FdSource> source;
        RunLoopModes modes;
        uint32_t registered = 0; // mask currently in the epoll set
    };
    struct SourceEntry {
        std::shared_ptr<RunLoopSource> source;
        RunLoopModes modes;
    };
    struct PerformEntry {
        std::function<void()> fn;
        RunLoopModes modes;
    };
    struct Delayed {
        std::shared_ptr<Timer> timer;
        const void* target = nullptr;
    };

    mutable std::mutex mutex;
    int epfd = -1;
    int evfd = -1;
    std::set<std::string> commonModes{kDefaultRunLoopMode};
    std::vector<TimerEntry> timers;
    std::map<uint64_t, FdEntry> fds;
    std::vector<SourceEntry> sources;
    std::deque<PerformEntry> performs;
    std::vector<std::pair<uint64_t, std::shared_ptr<std::function<void()>>>> beforeWaiting;
    uint64_t nextObserverToken = 0;
    std::map<uint64_t, Delayed> delayed;
    uint64_t nextId = 1;
    std::vector<std::string> modeStack;
    std::string syncedMode; // mode the epoll set was last synchronised for
    bool stopRequested = false;
    bool sleeping = false;
    // While blocked in the wait: the monotonic time it ends (kDistantFuture: none); NaN otherwise.
    std::atomic<double> blockedUntil{std::numeric_limits<double>::quiet_NaN()};
    // Set by the first wakeUp() after the last drain: further wake-ups find the eventfd readable already and skip
    // the write.
    std::atomic<bool> wakePending{false};
    bool dead = false;
    std::weak_ptr<Thread> owner;

    bool inMode(const RunLoopModes& modes, const std::string& mode) const {
        for (const auto& m : modes) {
            if (m == mode) return true;
            if (m == kRunLoopCommonModes && commonModes.count(mode)) return true;
        }
        return false;
    }

    bool runnablePerformLocked(const std::string& mode) const {
        for (const auto& p : performs)
            if (inMode(p.modes, mode)) return true;
        return false;
    }

    bool signalledSourceLocked(const std::string& mode) const {
        for (const auto& s : sources)
            if (s.source->isValid() && s.source->isSignalled() && inMode(s.modes, mode)) return true;
        return false;
    }

    double nextFireLocked(const std::string& mode) const {
        double next = kDistantFuture;
        for (const auto& t : timers)
            if (t.timer->isValid() && inMode(t.modes, mode)) next = std::min(next, t.timer->fireTime());
        return next;
    }

    bool emptyLocked(const std::string& mode) const {
        for (const auto& t : timers)
            if (t.timer->isValid() && inMode(t.modes, mode)) return false;
        for (const auto& [id, f] : fds)
            if (f.source->isValid() && inMode(f.modes, mode)) return false;
        for (const auto& s : sources)
            if (s.source->isValid() && inMode(s.modes, mode)) return false;
        return !runnablePerformLocked(mode);
    }

    // Brings the epoll set in line with the sources active in `mode`.
    void syncEpollLocked(const std::string& mode) {
        syncedMode = mode;
        for (auto& [id, f] : fds) {
            uint32_t want = 0;
            if (f.source->isValid() && inMode(f.modes, mode)) want = epollMask(f.source->interest());
            if (want == f.registered) continue;
            epoll_event ev{};
            ev.events = want;
            ev.data.u64 = id;
            if (want == 0) {
                epoll_ctl(epfd, EPOLL_CTL_DEL, f.source->fd(), &ev);
            } else if (f.registered == 0) {
                if (epoll_ctl(epfd, EPOLL_CTL_ADD, f.source->fd(), &ev) != 0 && errno == EEXIST)
                    epoll_ctl(epfd, EPOLL_CTL_MOD, f.source->fd(), &ev);
            } else {
                if (epoll_ctl(epfd, EPOLL_CTL_MOD, f.source->fd(), &ev) != 0 && errno == ENOENT)
                    epoll_ctl(epfd, EPOLL_CTL_ADD, f.source->fd(), &ev);
            }
            f.registered = want;
        }
    }

    void dropFdLocked(std::map<uint64_t, FdEntry>::iterator it) {
        if (it->second.registered) {
            epoll_event ev{};
            epoll_ctl(epfd, EPOLL_CTL_DEL, it->second.source->fd(), &ev);
        }
        fds.erase(it);
    }

    // The eventfd is watched edge-triggered: every write is one event, so nothing needs reading back (the counter
    // only grows by one per wake-up sent, see wakePending). The pending flag is cleared once the event is taken:
    // a wake-up that comes just before the clear skips its write, but what it announced is seen by the pass that
    // follows.
    void drainWake() { wakePending.store(false); }

    // Polls for events for up to `limit` without sleeping; between polls the processor goes to any thread that
    // is ready to run on it (often the very one that brings the event). Answers what epoll_wait answered.
    int spinForEvents(epoll_event* events, int maxEvents, std::chrono::nanoseconds limit) {
        auto until = std::chrono::steady_clock::now() + limit;
        for (;;) {
            int n = epoll_wait(epfd, events, maxEvents, 0);
            if (n != 0 || std::chrono::steady_clock::now() >= until) return n;
            sched_yield();
        }
    }
};

// ---------------------------------------------------------------------------------------------------------------

RunLoop::RunLoop() : d(std::make_unique<Impl>()) {
    d->epfd = epoll_create1(EPOLL_CLOEXEC);
    d->evfd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    epoll_event ev{};
    ev.events = EPOLLIN | EPOLLET;
    ev.data.u64 = kWakeId;
    epoll_ctl(d->epfd, EPOLL_CTL_ADD, d->evfd, &ev);
}

std::shared_ptr<RunLoop> RunLoop::make() {
    std::shared_ptr<RunLoop> loop(new RunLoop);
    std::lock_guard<std::mutex> guard(registry().mutex);
    registry().loops.push_back(loop.get());
    return loop;
}

RunLoop::~RunLoop() {
    {
        std::lock_guard<std::mutex> guard(registry().mutex);
        auto& loops = registry().loops;
        loops.erase(std::remove(loops.begin(), loops.end(), this), loops.end());
    }
    // Timers and sources that still point here must not find a half-destroyed loop: they hold weak pointers, which
    // are already expired. What is left in the queues is destroyed with the Impl.
    for (auto& t : d->timers) {
        std::lock_guard<std::mutex> guard(t.timer->mMutex);
        t.timer->mRunLoop.reset();
    }
    if (d->epfd >= 0) close(d->epfd);
    if (d->evfd >= 0) close(d->evfd);
}

std::shared_ptr<RunLoop> RunLoop::current() {
    return Thread::current()->runLoop();
}

std::shared_ptr<RunLoop> RunLoop::main() {
    return Thread::main()->runLoop();
}

void RunLoop::setOwner(const std::shared_ptr<Thread>& owner) {
    std::lock_guard<std::mutex> guard(d->mutex);
    d->owner = owner;
}

void RunLoop::markDead() {
    std::deque<Impl::PerformEntry> performs;
    std::map<uint64_t, Impl::Delayed> delayed;
    std::vector<Impl::TimerEntry> timers;
    {
        std::lock_guard<std::mutex> guard(d->mutex);
        d->dead = true;
        performs.swap(d->performs);
        delayed.swap(d->delayed);
        timers.swap(d->timers);
    }
    // Closures are destroyed here, outside the lock (waiting senders learn that their call was dropped).
    performs.clear();
    for (auto& [token, entry] : delayed)
        entry.timer->invalidate();
    timers.clear();
    notifyIdleWatcher();
}

bool RunLoop::isDead() const {
    std::lock_guard<std::mutex> guard(d->mutex);
    return d->dead;
}

void RunLoop::addCommonMode(const std::string& mode) {
    std::lock_guard<std::mutex> guard(d->mutex);
    if (mode != kRunLoopCommonModes) d->commonModes.insert(mode);
}

std::string RunLoop::currentMode() const {
    std::lock_guard<std::mutex> guard(d->mutex);
    return d->modeStack.empty() ? std::string() : d->modeStack.back();
}

// --- Timers -----------------------------------------------------------------------------------------------------

void RunLoop::addTimer(const std::shared_ptr<Timer>& timer, const std::string& mode) {
    if (!timer || !timer->isValid()) return;
    {
        std::lock_guard<std::mutex> timerGuard(timer->mMutex);
        auto bound = timer->mRunLoop.lock();
        if (bound && bound.get() != this) return;
        if (!bound && !timer->mRunLoop.expired()) return;
        timer->mRunLoop = weak_from_this();
    }
    {
        std::lock_guard<std::mutex> guard(d->mutex);
        if (d->dead) return;
        auto it = std::find_if(d->timers.begin(), d->timers.end(), [&](auto& e) { return e.timer == timer; });
        if (it == d->timers.end()) {
            d->timers.push_back({timer, {mode}});
        } else {
            addMode(it->modes, mode);
        }
    }
    wakeUp();
}

void RunLoop::removeTimer(const std::shared_ptr<Timer>& timer, const std::string& mode) {
    std::shared_ptr<Timer> dropped;
    {
        std::lock_guard<std::mutex> guard(d->mutex);
        auto it = std::find_if(d->timers.begin(), d->timers.end(), [&](auto& e) { return e.timer == timer; });
        if (it == d->timers.end()) return;
        removeMode(it->modes, mode);
        if (it->modes.empty()) {
            dropped = it->timer;
            d->timers.erase(it);
        }
    }
}

// --- Sources ----------------------------------------------------------------------------------------------------

bool RunLoop::addSource(const std::shared_ptr<FdSource>& source, const std::string& mode) {
    if (!source || !source->isValid()) return false;
    {
        std::lock_guard<std::mutex> guard(d->mutex);
        if (d->dead) return false;
        for (auto& [id, f] : d->fds) {
            if (f.source == source) {
                addMode(f.modes, mode);
                return true;
            }
            if (f.source->fd() == source->fd()) return false;
        }
        d->fds.emplace(d->nextId++, Impl::FdEntry{source, {mode}, 0});
    }
    source->mState.setRunLoop(weak_from_this());
    wakeUp();
    return true;
}

void RunLoop::removeSource(const std::shared_ptr<FdSource>& source, const std::string& mode) {
    std::shared_ptr<FdSource> dropped;
    {
        std::lock_guard<std::mutex> guard(d->mutex);
        for (auto it = d->fds.begin(); it != d->fds.end(); ++it) {
            if (it->second.source != source) continue;
            removeMode(it->second.modes, mode);
            if (it->second.modes.empty()) {
                dropped = it->second.source;
                d->dropFdLocked(it);
            }
            break;
        }
    }
    wakeUp();
}

void RunLoop::addSource(const std::shared_ptr<RunLoopSource>& source, const std::string& mode) {
    if (!source || !source->isValid()) return;
    {
        std::lock_guard<std::mutex> guard(d->mutex);
        if (d->dead) return;
        auto it = std::find_if(d->sources.begin(), d->sources.end(), [&](auto& e) { return e.source == source; });
        if (it == d->sources.end()) {
            d->sources.push_back({source, {mode}});
        } else {
            addMode(it->modes, mode);
        }
    }
    source->mState.setRunLoop(weak_from_this());
    wakeUp();
}

void RunLoop::removeSource(const std::shared_ptr<RunLoopSource>& source, const std::string& mode) {
    std::shared_ptr<RunLoopSource> dropped;
    {
        std::lock_guard<std::mutex> guard(d->mutex);
        auto it = std::find_if(d->sources.begin(), d->sources.end(), [&](auto& e) { return e.source == source; });
        if (it == d->sources.end()) return;
        removeMode(it->modes, mode);
        if (it->modes.empty()) {
            dropped = it->source;
            d->sources.erase(it);
        }
    }
}

void RunLoop::dropInvalidSources() {
    std::vector<std::shared_ptr<FdSource>> droppedFds;
    std::vector<std::shared_ptr<RunLoopSource>> droppedSources;
    {
        std::lock_guard<std::mutex> guard(d->mutex);
        for (auto it = d->fds.begin(); it != d->fds.end();) {
            if (it->second.source->isValid()) {
                ++it;
                continue;
            }
            droppedFds.push_back(it->second.source);
            auto next = std::next(it);
            d->dropFdLocked(it);
            it = next;
        }
        for (auto it = d->sources.begin(); it != d->sources.end();) {
            if (it->source->isValid()) {
                ++it;
                continue;
            }
            droppedSources.push_back(it->source);
            it = d->sources.erase(it);
        }
    }
    wakeUp();
}

// --- Performs ---------------------------------------------------------------------------------------------------

void RunLoop::perform(std::function<void()> fn, const RunLoopModes& modes) {
    if (!fn) return;
    {
        std::lock_guard<std::mutex> guard(d->mutex);
        if (!d->dead) {
            d->performs.push_back({std::move(fn), modes.empty() ? RunLoopModes{kRunLoopCommonModes} : modes});
            fn = nullptr;
        }
    }
    if (fn) {
        fn = nullptr; // dropped: released here, outside the lock
        return;
    }
    wakeUp();
}

namespace {

struct WaitState {
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
    bool ran = false;
};

// Lives inside the queued closure: when the closure is destroyed (after running, or dropped unrun), the waiting
// sender is released.
struct WaitNotifier {
    std::shared_ptr<WaitState> state;
    bool ran = false;
    ~WaitNotifier() {
        std::lock_guard<std::mutex> guard(state->mutex);
        state->done = true;
        state->ran = ran;
        state->cv.notify_all();
    }
};

} // namespace

bool RunLoop::performAndWait(std::function<void()> fn, const RunLoopModes& modes) {
    if (!fn) return false;
    if (Thread::current()->runLoop().get() == this) {
        fn();
        return true;
    }
    auto state = std::make_shared<WaitState>();
    {
        auto notifier = std::make_shared<WaitNotifier>();
        notifier->state = state;
        perform(
            [notifier, fn = std::move(fn)]() mutable {
                fn();
                fn = nullptr;
                notifier->ran = true;
            },
            modes);
    }
    sendHeldWakeUps();
    std::unique_lock<std::mutex> lock(state->mutex);
    state->cv.wait(lock, [&] { return state->done; });
    return state->ran;
}

uint64_t RunLoop::performAfterDelay(std::function<void()> fn, double delay, const RunLoopModes& modes,
                                    const void* target) {
    if (!fn) return 0;
    uint64_t token;
    {
        std::lock_guard<std::mutex> guard(d->mutex);
        if (d->dead) return 0;
        token = d->nextId++;
    }
    std::weak_ptr<RunLoop> weakSelf = weak_from_this();
    auto timer = Timer::createWithInterval(std::max(delay, 0.0), false, [fn = std::move(fn), weakSelf, token](Timer&) {
        if (auto self = weakSelf.lock()) {
            std::lock_guard<std::mutex> guard(self->d->mutex);
            self->d->delayed.erase(token);
        }
        fn();
    });
    {
        std::lock_guard<std::mutex> guard(d->mutex);
        d->delayed[token] = Impl::Delayed{timer, target};
    }
    for (const auto& mode : modes.empty() ? RunLoopModes{kDefaultRunLoopMode} : modes)
        addTimer(timer, mode);
    return token;
}

void RunLoop::cancelPerform(uint64_t token) {
    std::shared_ptr<Timer> timer;
    {
        std::lock_guard<std::mutex> guard(d->mutex);
        auto it = d->delayed.find(token);
        if (it == d->delayed.end()) return;
        timer = it->second.timer;
        d->delayed.erase(it);
    }
    timer->invalidate();
}

void RunLoop::cancelPreviousPerformRequests(const void* target) {
    std::vector<std::shared_ptr<Timer>> timers;
    {
        std::lock_guard<std::mutex> guard(d->mutex);
        for (auto it = d->delayed.begin(); it != d->delayed.end();) {
            if (it->second.target == target) {
                timers.push_back(it->second.timer);
                it = d->delayed.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& t : timers)
        t->invalidate();
}

bool RunLoop::hasRunnablePerforms(const std::string& mode) const {
    std::lock_guard<std::mutex> guard(d->mutex);
    return d->runnablePerformLocked(mode);
}

// --- Running ----------------------------------------------------------------------------------------------------

RunLoop::RunResult RunLoop::runMode(const std::string& mode, double limitDate, bool returnAfterSourceHandled) {
    return runPasses(mode, limitDate, returnAfterSourceHandled, false);
}

void RunLoop::runUntilDate(double limitDate) {
    const double limit = Clock::monotonicTimeForDate(limitDate);
    for (;;) {
        RunResult r = runPasses(kDefaultRunLoopMode, Clock::dateForMonotonicTime(limit), false, false);
        if (r != RunResult::Stopped) return;
        if (Clock::monotonicTime() >= limit) return;
    }
}

uint64_t RunLoop::addBeforeWaitingObserver(std::function<void()> fn) {
    std::lock_guard<std::mutex> guard(d->mutex);
    uint64_t token = ++d->nextObserverToken;
    d->beforeWaiting.emplace_back(token, std::make_shared<std::function<void()>>(std::move(fn)));
    return token;
}

void RunLoop::removeBeforeWaitingObserver(uint64_t token) {
    std::shared_ptr<std::function<void()>> dropped; // released outside the lock
    std::lock_guard<std::mutex> guard(d->mutex);
    for (auto it = d->beforeWaiting.begin(); it != d->beforeWaiting.end(); ++it) {
        if (it->first == token) {
            dropped = std::move(it->second);
            d->beforeWaiting.erase(it);
            return;
        }
    }
}

void RunLoop::run() {
    for (;;) {
        RunResult r = runPasses(kDefaultRunLoopMode, kDistantFuture, false, true);
        if (r == RunResult::Finished) return;
        std::shared_ptr<Thread> owner;
        {
            std::lock_guard<std::mutex> guard(d->mutex);
            owner = d->owner.lock();
        }
        if (owner && owner->isCancelled()) {
            // Let what was already sent run, then end.
            while (hasRunnablePerforms(kDefaultRunLoopMode))
                runPasses(kDefaultRunLoopMode, kDistantPast, false, false);
            return;
        }
    }
}

void RunLoop::stop() {
    {
        std::lock_guard<std::mutex> guard(d->mutex);
        d->stopRequested = true;
    }
    wakeUp();
}

void RunLoop::wakeUp() {
    noteHandedWork();
    // On the loop's own thread, during a run, the loop looks at its queues, timers and sources again before it
    // waits: nothing to interrupt.
    if (tRunningLoop == this) return;
    if (d->wakePending.load()) return;
    if (tHoldsWakeUps && tRunningLoop) {
        std::weak_ptr<RunLoop> weak = weak_from_this();
        if (!weak.expired()) {
            for (const auto& held : tHeldWakeUps)
                if (!held.owner_before(weak) && !weak.owner_before(held)) return;
            tHeldWakeUps.push_back(std::move(weak));
            return;
        }
    }
    signalWakeUp();
}

void RunLoop::setHoldsWakeUps(bool hold) {
    if (!hold) sendHeldWakeUps();
    tHoldsWakeUps = hold;
}

void RunLoop::setSpinsBeforeSleeping(double seconds) {
    // With a single processor the thread that brings the event cannot run while this one looks for it.
    bool pays = seconds > 0 && Thread::availableProcessorCount() > 1;
    tSpin = pays ? std::chrono::nanoseconds(static_cast<int64_t>(seconds * 1e9)) : std::chrono::nanoseconds(0);
}

void RunLoop::lookBeforeNextSleep(double seconds) {
    if (seconds <= 0 || Thread::availableProcessorCount() < 2) return;
    tSpinOnce = std::max(tSpinOnce, std::chrono::nanoseconds(static_cast<int64_t>(seconds * 1e9)));
}

void RunLoop::sendHeldWakeUps() {
    tHeldThroughWait = false;
    if (tHeldWakeUps.empty()) return;
    std::vector<std::weak_ptr<RunLoop>> held;
    held.swap(tHeldWakeUps);
    for (auto& weak : held)
        if (auto loop = weak.lock()) loop->signalWakeUp();
}

void RunLoop::signalWakeUp() {
    if (d->wakePending.exchange(true)) return;
    uint64_t one = 1;
    ssize_t n = write(d->evfd, &one, sizeof one);
    (void)n;
}

RunLoop::RunResult RunLoop::runPasses(const std::string& mode, double limitDate, bool returnAfterSourceHandled,
                                      bool honourCancel) {
    auto self = shared_from_this();
    std::shared_ptr<Thread> owner;
    {
        std::lock_guard<std::mutex> guard(d->mutex);
        if (d->stopRequested) {
            d->stopRequested = false;
            return RunResult::Stopped;
        }
        if (d->emptyLocked(mode)) return RunResult::Finished;
        d->modeStack.push_back(mode);
        owner = d->owner.lock();
    }
    struct Pop {
        Impl* d;
        ~Pop() {
            std::lock_guard<std::mutex> guard(d->mutex);
            d->modeStack.pop_back();
        }
    } pop{d.get()};
    struct Running {
        RunLoop* previous;
        explicit Running(RunLoop* loop) : previous(tRunningLoop) { tRunningLoop = loop; }
        ~Running() {
            tRunningLoop = previous;
            sendHeldWakeUps();
        }
    } running{this};

    auto stopOrCancel = [&]() -> bool {
        if (honourCancel && owner && owner->isCancelled()) return true;
        std::lock_guard<std::mutex> guard(d->mutex);
        if (d->stopRequested) {
            d->stopRequested = false;
            return true;
        }
        return false;
    };

    std::shared_ptr<Clock> clock = Clock::shared();
    constexpr int kMaxEvents = 64;
    epoll_event events[kMaxEvents];
    // Timers and the limit are compared on the monotonic scale.
    const double limitTime = Clock::monotonicTimeForDate(limitDate);

    for (;;) {
        bool handled = false;
        clock = Clock::shared();
        double now = clock->monotonicNow();

        // 1. Due timers, earliest first; each fires at most once per pass.
        std::vector<std::shared_ptr<Timer>> due;
        {
            std::lock_guard<std::mutex> guard(d->mutex);
            for (auto& t : d->timers)
                if (t.timer->isValid() && d->inMode(t.modes, mode) && t.timer->fireTime() <= now)
                    due.push_back(t.timer);
        }
        std::stable_sort(due.begin(), due.end(),
                         [](const auto& a, const auto& b) { return a->fireTime() < b->fireTime(); });
        for (auto& timer : due) {
            if (!timer->isValid()) continue;
            double fireTime = timer->fireTime();
            if (fireTime > now) continue; // moved meanwhile
            if (timer->repeats()) {
                double interval = timer->timeInterval();
                double next = fireTime + interval;
                if (now >= next) next = now + interval; // a whole interval late: start the grid again from now
                timer->mFireTime.store(next);
            }
            timer->fireFromRunLoop();
        }
        {
            std::lock_guard<std::mutex> guard(d->mutex);
            d->timers.erase(
                std::remove_if(d->timers.begin(), d->timers.end(), [](auto& e) { return !e.timer->isValid(); }),
                d->timers.end());
        }
        if (stopOrCancel()) return RunResult::Stopped;

        // 2. Performs queued for this mode, in order.
        // (A vector, which allocates only when something is queued: a busy loop makes no garbage per pass.)
        std::vector<Impl::PerformEntry> batch;
        {
            std::lock_guard<std::mutex> guard(d->mutex);
            for (auto it = d->performs.begin(); it != d->performs.end();) {
                if (d->inMode(it->modes, mode)) {
                    batch.push_back(std::move(*it));
                    it = d->performs.erase(it);
                } else {
                    ++it;
                }
            }
        }
        for (auto& entry : batch) {
            auto fn = std::move(entry.fn);
            handled = true;
            fn();
        }

        // 3. Signalled sources.
        std::vector<std::shared_ptr<RunLoopSource>> signalled;
        {
            std::lock_guard<std::mutex> guard(d->mutex);
            for (auto& s : d->sources)
                if (s.source->isValid() && s.source->isSignalled() && d->inMode(s.modes, mode))
                    signalled.push_back(s.source);
        }
        for (auto& s : signalled) {
            if (s->mSignalled.exchange(false)) {
                handled = true;
                s->fireFromRunLoop();
            }
        }

        if (handled && returnAfterSourceHandled) return RunResult::HandledSource;
        if (stopOrCancel()) return RunResult::Stopped;

        // The pass's observers (they may queue work, which the wait below then sees).
        std::vector<std::shared_ptr<std::function<void()>>> observers;
        {
            std::lock_guard<std::mutex> guard(d->mutex);
            for (auto& o : d->beforeWaiting) observers.push_back(o.second);
        }
        for (auto& o : observers) (*o)();

        // 4. Wait for descriptors, a wake-up, the next timer or the limit date.
        int timeoutMs = 0;
        double deadline = kDistantFuture;
        {
            std::lock_guard<std::mutex> guard(d->mutex);
            if (d->emptyLocked(mode)) return RunResult::Finished;
            now = clock->monotonicNow();
            // What ran in this pass may have queued more work, signalled a source or added a timer: that is looked
            // at here, so a pass that did something does not cost an extra poll before the loop can sleep.
            bool work = d->runnablePerformLocked(mode) || d->signalledSourceLocked(mode);
            deadline = std::min(d->nextFireLocked(mode), limitTime);
            if (work || deadline <= now) {
                timeoutMs = 0;
            } else if (clock->isVirtual() || deadline >= kDistantFuture) {
                timeoutMs = -1;
            } else {
                double ms = std::ceil((deadline - now) * 1000.0);
                timeoutMs = ms > INT_MAX / 2 ? INT_MAX / 2 : static_cast<int>(ms);
            }
            d->syncEpollLocked(mode);
            d->sleeping = timeoutMs != 0;
        }
        if (timeoutMs != 0) notifyIdleWatcher();
        // The wait that lasts until an event or the deadline (not a look, nor a short wait for held wake-ups).
        const auto blockedWait = [&](int ms) {
            d->blockedUntil.store(ms < 0 ? kDistantFuture : deadline, std::memory_order_release);
            const int ready = epoll_wait(d->epfd, events, kMaxEvents, ms);
            d->blockedUntil.store(std::numeric_limits<double>::quiet_NaN(), std::memory_order_release);
            return ready;
        };
        int n = 0;
        const auto look = std::max(tSpin, tSpinOnce);
        if (timeoutMs != 0) tSpinOnce = std::chrono::nanoseconds(0);
        if (timeoutMs != 0 && look.count() > 0 && !clock->isVirtual()) {
            // The next event mostly comes within microseconds: looking for it costs less than a sleep and a
            // wake-up. When the look is the held wake-ups' short wait it lasts no longer than that wait; otherwise
            // they go out before it.
            auto limit = look;
            if (!tHeldWakeUps.empty() && !tHeldThroughWait) {
                tHeldThroughWait = true;
                limit = std::min<std::chrono::nanoseconds>(limit, std::chrono::milliseconds(kHeldWakeUpWaitMs));
            } else {
                sendHeldWakeUps();
            }
            if (timeoutMs > 0) limit = std::min<std::chrono::nanoseconds>(limit, std::chrono::milliseconds(timeoutMs));
            n = d->spinForEvents(events, kMaxEvents, limit);
            if (n == 0) {
                sendHeldWakeUps();
                n = blockedWait(timeoutMs);
            }
        } else if (timeoutMs != 0 && !tHeldWakeUps.empty() && !tHeldThroughWait) {
            // About to sleep with wake-ups held: what this loop waits for (the answer to what it has just sent)
            // mostly comes at once, and then the other loops hear of both hand-offs with one wake-up. They are
            // kept through one short wait only, so nothing handed over waits longer than that for its loop.
            tHeldThroughWait = true;
            int shortMs = timeoutMs < 0 || timeoutMs > kHeldWakeUpWaitMs ? kHeldWakeUpWaitMs : timeoutMs;
            n = shortMs == timeoutMs ? blockedWait(shortMs) : epoll_wait(d->epfd, events, kMaxEvents, shortMs);
            if (n == 0 && shortMs != timeoutMs) {
                sendHeldWakeUps();
                n = blockedWait(timeoutMs < 0 ? -1 : timeoutMs - shortMs);
            }
        } else {
            sendHeldWakeUps();
            n = timeoutMs != 0 ? blockedWait(timeoutMs) : epoll_wait(d->epfd, events, kMaxEvents, 0);
        }
        {
            std::lock_guard<std::mutex> guard(d->mutex);
            d->sleeping = false;
        }

        // 5. Ready descriptors.
        bool handledFd = false;
        for (int i = 0; i < n; ++i) {
            uint64_t id = events[i].data.u64;
            if (id == kWakeId) {
                d->drainWake();
                continue;
            }
            std::shared_ptr<FdSource> source;
            {
                std::lock_guard<std::mutex> guard(d->mutex);
                auto it = d->fds.find(id);
                if (it == d->fds.end() || !it->second.source->isValid() || !d->inMode(it->second.modes, mode)) continue;
                source = it->second.source;
            }
            uint32_t e = events[i].events;
            unsigned interest = source->interest();
            unsigned mask = 0;
            if ((e & EPOLLIN) && (interest & FdSource::kReadable)) mask |= FdSource::kReadable;
            if ((e & EPOLLOUT) && (interest & FdSource::kWritable)) mask |= FdSource::kWritable;
            if (e & EPOLLERR) mask |= FdSource::kError;
            if (e & (EPOLLHUP | EPOLLRDHUP)) mask |= FdSource::kHangUp;
            if (mask == 0) continue;
            handledFd = true;
            source->fireFromRunLoop(mask);
        }

        if (handledFd && returnAfterSourceHandled) return RunResult::HandledSource;
        if (stopOrCancel()) return RunResult::Stopped;
        if (clock->monotonicNow() >= limitTime) {
            // Nothing more is due in this pass; a limit in the past still gives one full pass.
            return RunResult::TimedOut;
        }
    }
}

// --- For test drivers -------------------------------------------------------------------------------------------

void RunLoop::wakeAll() {
    std::lock_guard<std::mutex> guard(registry().mutex);
    for (RunLoop* loop : registry().loops)
        loop->wakeUp();
}

std::vector<std::shared_ptr<RunLoop>> RunLoop::all() {
    std::vector<std::shared_ptr<RunLoop>> result;
    std::lock_guard<std::mutex> guard(registry().mutex);
    for (RunLoop* loop : registry().loops)
        if (auto strong = loop->weak_from_this().lock()) result.push_back(std::move(strong));
    return result;
}

bool RunLoop::isIdle() const {
    std::lock_guard<std::mutex> guard(d->mutex);
    if (d->dead) return true;
    bool running = !d->modeStack.empty();
    if (running && !d->sleeping) return false;
    const std::string mode = running ? d->modeStack.back() : std::string(kDefaultRunLoopMode);
    if (d->runnablePerformLocked(mode) || d->signalledSourceLocked(mode)) return false;
    if (d->nextFireLocked(mode) <= Clock::monotonicTime()) return false;
    if (running) {
        pollfd p{d->epfd, POLLIN, 0};
        if (poll(&p, 1, 0) > 0) return false;
    }
    return true;
}

std::optional<double> RunLoop::sleepsUntil() const {
    const double until = d->blockedUntil.load(std::memory_order_acquire);
    if (std::isnan(until)) return std::nullopt;
    return until;
}

double RunLoop::nextFireDate() const {
    return Clock::dateForMonotonicTime(nextFireTime());
}

double RunLoop::nextFireTime() const {
    std::lock_guard<std::mutex> guard(d->mutex);
    if (d->dead) return kDistantFuture;
    const std::string mode = d->modeStack.empty() ? std::string(kDefaultRunLoopMode) : d->modeStack.back();
    return d->nextFireLocked(mode);
}

namespace {
// Hand-offs are counted only while a driver watches for idle: a program without one pays a load, not a shared
// counter's traffic between cores.
std::atomic<bool> gCountingHandedWork{false};
std::atomic<uint64_t> gHandedWork{0};
} // namespace

void RunLoop::setIdleWatcher(std::shared_ptr<RunLoop> watcher) {
    std::lock_guard<std::mutex> guard(registry().mutex);
    gCountingHandedWork.store(watcher != nullptr);
    registry().idleWatcher = watcher;
}

uint64_t RunLoop::handedWorkCount() {
    return gHandedWork.load();
}

void RunLoop::noteHandedWork() {
    if (gCountingHandedWork.load(std::memory_order_acquire)) gHandedWork.fetch_add(1);
}

void RunLoop::notifyIdleWatcher() {
    std::shared_ptr<RunLoop> watcher;
    {
        std::lock_guard<std::mutex> guard(registry().mutex);
        watcher = registry().idleWatcher.lock();
    }
    // A wake-up that hands no work: it leaves the count of hand-offs alone.
    if (watcher) watcher->signalWakeUp();
}

void RunLoop::waitForWakeUp(double realSeconds) {
    sendHeldWakeUps();
    epoll_event events[16];
    int ms = realSeconds <= 0 ? 0 : static_cast<int>(std::ceil(realSeconds * 1000.0));
    int n = epoll_wait(d->epfd, events, 16, ms);
    for (int i = 0; i < n; ++i)
        if (events[i].data.u64 == kWakeId) d->drainWake();
}

std::shared_ptr<RunLoop> RunLoop::resetCurrentForTesting() {
    auto thread = Thread::current();
    auto fresh = make();
    fresh->setOwner(thread);
    std::shared_ptr<RunLoop> old;
    {
        std::lock_guard<std::mutex> guard(thread->mMutex);
        old = thread->mRunLoop;
        thread->mRunLoop = fresh;
    }
    if (old) old->markDead();
    return fresh;
}

} // namespace pf
