#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pf {

class FdSource;
class Thread;
class RunLoopSource;
class Timer;

// Run-loop modes are names. Items (timers, sources, performs) are added in a mode, or in the common modes, which
// stand for every mode of the run loop's common set (the default mode, plus what addCommonMode() adds).
inline constexpr const char kDefaultRunLoopMode[] = "kCFRunLoopDefaultMode";
inline constexpr const char kRunLoopCommonModes[] = "kCFRunLoopCommonModes";

using RunLoopModes = std::vector<std::string>;

// The event loop of one thread, on epoll and an eventfd. Each thread has its own (RunLoop::current()); the main
// thread's is RunLoop::main(). All operations are safe from any thread; callbacks run on the run loop's thread,
// never under an internal lock.
//
// One pass in a mode: due timers fire (in fire-date order), the performs queued for that mode run (in the order
// they were queued), signalled sources fire, then the loop waits for descriptors, a wake-up or the next timer and
// runs the ready descriptor sources. Performs and sources count as "a source handled"; timers do not.
// Time is the shared Clock's: timers and limit dates are compared on its monotonic scale (a limit date is taken as
// "that many seconds from now" when the run starts). With a virtual clock the loop never waits for time to pass: it
// sleeps until woken (moving a FakeClock wakes every run loop).
class RunLoop : public std::enable_shared_from_this<RunLoop> {
public:
    enum class RunResult {
        Finished = 1,      // the mode has no timers, sources or performs
        Stopped = 2,       // stop() was called
        TimedOut = 3,      // the limit date passed
        HandledSource = 4, // a source or perform was handled (when asked to return after one)
    };

    // The calling thread's run loop, made on first use.
    static std::shared_ptr<RunLoop> current();
    // The main thread's run loop (see Thread::main()).
    static std::shared_ptr<RunLoop> main();

    ~RunLoop();
    RunLoop(const RunLoop&) = delete;
    RunLoop& operator=(const RunLoop&) = delete;

    // --- Modes
    void addCommonMode(const std::string& mode);
    // The mode of the innermost run in progress on this loop; empty when it is not running.
    std::string currentMode() const;

    // --- Timers: a timer belongs to one run loop; adding it to a second one is ignored. Invalid timers are ignored.
    void addTimer(const std::shared_ptr<Timer>& timer, const std::string& mode);
    void removeTimer(const std::shared_ptr<Timer>& timer, const std::string& mode);

    // --- Descriptor sources: one source per descriptor per run loop (answers false for a second one on the same
    // descriptor, or for an invalid source).
    bool addSource(const std::shared_ptr<FdSource>& source, const std::string& mode);
    void removeSource(const std::shared_ptr<FdSource>& source, const std::string& mode);

    // --- Signalled sources
    void addSource(const std::shared_ptr<RunLoopSource>& source, const std::string& mode);
    void removeSource(const std::shared_ptr<RunLoopSource>& source, const std::string& mode);

    // --- Performs
    // Queues fn to run on this loop's thread in a later pass in one of the modes; performs run in the order they
    // were queued (so each sender's performs keep their order). The closure keeps what it captured alive until it
    // has run (or been dropped because the thread ended).
    void perform(std::function<void()> fn, const RunLoopModes& modes = {kRunLoopCommonModes});
    // Runs fn on this loop's thread and waits for it. On this loop's own thread fn runs at once, inline. Answers
    // false (fn not run) when the loop's thread has ended or ends before running it.
    bool performAndWait(std::function<void()> fn, const RunLoopModes& modes = {kRunLoopCommonModes});
    // Runs fn after `delay` seconds of the shared clock, as a one-shot timer in the given modes; a delay of 0 (or
    // less) means a later pass, never inline. Answers a token for cancelPerform(). `target` groups requests for
    // cancelPreviousPerformRequests (any pointer; it is only compared).
    uint64_t performAfterDelay(std::function<void()> fn, double delay,
                               const RunLoopModes& modes = {kDefaultRunLoopMode}, const void* target = nullptr);
    // Cancels a delayed perform that has not run yet (the closure is released).
    void cancelPerform(uint64_t token);
    // Cancels every delayed perform of this loop queued with that target.
    void cancelPreviousPerformRequests(const void* target);

    // --- Observers
    // Calls fn on the loop's thread at the end of every pass, once its timers, performs and sources have run and
    // before it looks for descriptors or goes to sleep (in every mode). What fn queues counts for that pass's wait.
    // Answers a token for removeBeforeWaitingObserver().
    uint64_t addBeforeWaitingObserver(std::function<void()> fn);
    void removeBeforeWaitingObserver(uint64_t token);

    // --- Running (on the loop's own thread only)
    // Runs passes in the mode until: stop() (Stopped), the limit date (TimedOut), the mode has nothing in it
    // (Finished, at once if empty on entry), or, when returnAfterSourceHandled, one pass handled a source or a
    // perform (HandledSource). A stop() requested while the loop was not running makes the next run return Stopped.
    RunResult runMode(const std::string& mode, double limitDate, bool returnAfterSourceHandled = true);
    // Runs the default mode until the limit date (or until it is empty).
    void runUntilDate(double limitDate);
    // Runs the default mode again and again, returning only when it has nothing in it, or when the thread owning
    // this loop has been cancelled (Thread::cancel) and nothing is queued for it.
    void run();
    // Makes the innermost runMode in progress return Stopped. Safe from any thread.
    void stop();
    // Interrupts the loop's wait so it looks again at the clock and its queues. Safe from any thread.
    void wakeUp();
    // On a thread that holds wake-ups back (setHoldsWakeUps), work done inside a run of its own loop wakes other
    // loops only when that run is about to wait or returns, so several hand-offs to one loop made in one pass cost
    // one wake-up, sent after the pass's own I/O. When the run is about to sleep, held wake-ups wait through one
    // short wait (a millisecond at most) for what the loop's next event brings, so that an exchange answered at
    // once costs the other loop one wake-up for both its hand-offs. What is queued is queued at once; only the
    // interruption waits.
    static void setHoldsWakeUps(bool hold);
    // Makes the calling thread's loop look for events without sleeping for up to `seconds` before each wait (0
    // turns it off; with one processor it stays off): for a thread whose next event mostly comes within
    // microseconds (an answer over loopback, the next hand-off of a busy caller), where a sleep and a wake-up cost
    // more than the look. Held wake-ups go out before the look unless it is their short wait.
    static void setSpinsBeforeSleeping(double seconds);
    // The same for the calling thread's next wait only: for a thread that has just handed over work whose answer
    // it waits for.
    static void lookBeforeNextSleep(double seconds);
    // Sends the wake-ups held back on the calling thread (before it blocks on something another thread must do).
    static void sendHeldWakeUps();

    // --- For test drivers (platform/testing)
    // Wakes every run loop of the process (after the virtual clock moved).
    static void wakeAll();
    // Every live run loop.
    static std::vector<std::shared_ptr<RunLoop>> all();
    // True when the loop has nothing to do now: it is asleep (or not running) with no due timer, no queued perform
    // or signalled source and no ready descriptor in the mode it runs in (the default mode when not running).
    bool isIdle() const;
    // Earliest fire date of a valid timer in the mode it runs in (the default mode when not running); kDistantFuture
    // when none.
    double nextFireDate() const;
    // The same on the clock's monotonic scale.
    double nextFireTime() const;
    // While the loop is blocked in its wait (asleep, not looking for events without sleeping nor in a wait of a
    // millisecond for held wake-ups): until when on the clock's monotonic scale, kDistantFuture when only a wake-up
    // or a descriptor ends it (no timer, no limit date; always so with a virtual clock, whose moves wake it).
    // Nothing while it is not blocked (running a pass, or not running). A loop blocked until kDistantFuture, with
    // nothing ready, does not wake on its own.
    std::optional<double> sleepsUntil() const;
    // The loop to wake when any run loop goes to sleep (a driver waiting for the whole process to become idle);
    // nullptr for none.
    static void setIdleWatcher(std::shared_ptr<RunLoop> watcher);
    // Wakes the idle watcher, if any (work elsewhere has just ended).
    static void notifyIdleWatcher();
    // A count that grows whenever work is handed to a run loop or to the worker pool, by any thread, while an idle
    // watcher is set: a driver that looks at the loops one by one reads it before and after, and a change means a
    // loop already found idle may have been given work by one it looked at later.
    static uint64_t handedWorkCount();
    static void noteHandedWork();
    // Blocks the calling thread (whose loop this must be) until the loop is woken or `realSeconds` of real time pass,
    // without running anything.
    void waitForWakeUp(double realSeconds);
    // Replaces the calling thread's run loop by a fresh, empty one (the old one is detached from the thread: its
    // queued work is dropped). Answers the new loop.
    static std::shared_ptr<RunLoop> resetCurrentForTesting();

    // Whether the loop's thread has ended: performs are then dropped.
    bool isDead() const;

    struct Impl;

private:
    friend class Timer;
    friend class FdSource;
    friend class RunLoopSource;
    friend class Thread;
    RunLoop();
    static std::shared_ptr<RunLoop> make();
    void markDead();

public:
    // The owning thread has ended (called by the thread machinery).
    void markDeadAtExit() { markDead(); }

private:
    void setOwner(const std::shared_ptr<Thread>& owner);
    RunResult runPasses(const std::string& mode, double limitDate, bool returnAfterSourceHandled, bool honourCancel);
    bool hasRunnablePerforms(const std::string& mode) const;
    void signalWakeUp();
    void dropInvalidSources();

    std::unique_ptr<Impl> d;
};

} // namespace pf
