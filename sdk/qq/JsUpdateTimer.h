#pragma once

#include <functional>
#include <memory>

namespace pf {
class DispatchQueue;
}

// The package update's periodic timer: on a serial queue of its own ("JS_UPDATE_TIMER_QUEUE"), the first tick
// comes `delay` minutes after start() and then one every `interval` minutes (on the shared clock, so tests move
// it in virtual time). An interval of 0 gives the first tick only.
class JsUpdateTimer {
public:
    JsUpdateTimer(unsigned interval, unsigned delay);
    static std::unique_ptr<JsUpdateTimer> initWithInterval(unsigned interval, unsigned delay);
    ~JsUpdateTimer();
    JsUpdateTimer(const JsUpdateTimer&) = delete;
    JsUpdateTimer& operator=(const JsUpdateTimer&) = delete;

    unsigned interval() const { return mInterval; }
    unsigned delay() const { return mDelay; }

    void start(std::function<void()> block);
    // Ends the ticks; stopping a timer that is not running does nothing.
    void stop();

    static constexpr const char* kQueueLabel = "JS_UPDATE_TIMER_QUEUE";

private:
    struct Run;
    unsigned mInterval;
    unsigned mDelay;
    std::shared_ptr<pf::DispatchQueue> mQueue;
    std::shared_ptr<Run> mRun;
};
