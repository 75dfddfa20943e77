/*
 * Runs a block on a private serial queue after a delay and then at a fixed interval, both given in
 * minutes. Each start() makes a fresh Run, and each tick queues the next one while that Run lives
 * and is not stopped. stop() marks the Run and drops it, so a tick already queued finds nothing to
 * do.
 */
#include "sdk/qq/JsUpdateTimer.h"

#include "platform/base/Clock.h"
#include "platform/base/DispatchQueue.h"

#include <atomic>
#include <cstdint>

// One start of the timer: stopped when the timer stops or starts anew.
struct JsUpdateTimer::Run {
    std::atomic<bool> stopped{false};
    std::function<void()> block;
    double firstTick = 0; // monotonic seconds
    double intervalSeconds = 0;
    std::uint64_t ticks = 0;
};

namespace {

double minutesToSeconds(unsigned minutes) {
    // Minutes in nanoseconds in 64 bits, as the timer source takes them.
    std::uint64_t nanoseconds = std::uint64_t(minutes) * 60ull * 1000000000ull;
    return double(nanoseconds) / 1e9;
}

} // namespace

JsUpdateTimer::JsUpdateTimer(unsigned interval, unsigned delay) : mInterval(interval), mDelay(delay) {}

std::unique_ptr<JsUpdateTimer> JsUpdateTimer::initWithInterval(unsigned interval, unsigned delay) {
    return std::make_unique<JsUpdateTimer>(interval, delay);
}

JsUpdateTimer::~JsUpdateTimer() {
    stop();
    if (mQueue && mQueue->isCurrent()) {
        // The queue cannot end its own thread: let another queue drop it.
        auto queue = std::move(mQueue);
        pf::DispatchQueue::global()->async([queue] {});
    }
}

void JsUpdateTimer::start(std::function<void()> block) {
    stop();
    if (!mQueue) mQueue = pf::DispatchQueue::createSerial(kQueueLabel);
    auto run = std::make_shared<Run>();
    run->block = std::move(block);
    run->firstTick = pf::Clock::monotonicTime() + minutesToSeconds(mDelay);
    run->intervalSeconds = minutesToSeconds(mInterval);
    mRun = run;
    // Queued ticks hold weak references, so a waiting tick keeps neither the run nor the queue
    // alive.
    std::weak_ptr<pf::DispatchQueue> weakQueue = mQueue;
    std::weak_ptr<Run> weakRun = run;
    struct Ticker {
        static void next(std::weak_ptr<pf::DispatchQueue> queue, std::weak_ptr<Run> weakRun) {
            auto r = weakRun.lock();
            if (!r || r->stopped) return;
            auto q = queue.lock();
            if (!q) return;
            // Counted from the first tick, so a slow block does not shift later ones: delay 1 and
            // interval 2 fall due 60, 180 and 300 seconds after the start. A tick already overdue
            // runs without waiting.
            double due = r->firstTick + double(r->ticks) * r->intervalSeconds;
            double wait = due - pf::Clock::monotonicTime();
            q->after(wait > 0 ? wait : 0, [queue, weakRun] {
                auto tickRun = weakRun.lock();
                if (!tickRun || tickRun->stopped) return;
                ++tickRun->ticks;
                auto block = tickRun->block;
                if (block) block();
                // An interval of 0 makes this a one-shot timer.
                if (tickRun->intervalSeconds > 0) next(queue, weakRun);
            });
        }
    };
    Ticker::next(weakQueue, weakRun);
}

// Does not wait for a block that is already running.
void JsUpdateTimer::stop() {
    if (mRun) {
        mRun->stopped = true;
        mRun.reset();
    }
}
