#include "platform/testing/FakeClock.h"

#include "platform/foundation/RunLoop.h"

namespace pf {

FakeClock::FakeClock(double start) : mNow(start) {}

std::shared_ptr<FakeClock> FakeClock::install(double start) {
    auto clock = std::make_shared<FakeClock>(start);
    Clock::setShared(clock);
    return clock;
}

double FakeClock::now() const {
    std::lock_guard<std::mutex> guard(mMutex);
    return mNow;
}

void FakeClock::set(double time) {
    {
        std::lock_guard<std::mutex> guard(mMutex);
        mNow = time;
    }
    RunLoop::wakeAll();
}

void FakeClock::advance(double seconds) {
    {
        std::lock_guard<std::mutex> guard(mMutex);
        mNow += seconds;
    }
    RunLoop::wakeAll();
}

} // namespace pf
