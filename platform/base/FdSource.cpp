#include "platform/base/FdSource.h"

#include "platform/base/RunLoop.h"

namespace pf {

FdSource::FdSource(int fd, unsigned interest, Callback callback)
    : mFd(fd), mInterest(interest & (kReadable | kWritable)), mState(std::move(callback)) {}

FdSource::~FdSource() = default;

std::shared_ptr<FdSource> FdSource::create(int fd, unsigned interest, Callback callback) {
    return std::shared_ptr<FdSource>(new FdSource(fd, interest, std::move(callback)));
}

void FdSource::setInterest(unsigned interest) {
    mInterest.store(interest & (kReadable | kWritable));
    if (auto loop = mState.runLoop()) loop->wakeUp();
}

void FdSource::fireFromRunLoop(unsigned events) {
    auto self = shared_from_this();
    mState.fire(*this, events);
}

void FdSource::invalidate() {
    Callback released;
    std::shared_ptr<RunLoop> loop;
    // Taken out of the loop in every mode at once, so the descriptor leaves the epoll set now.
    if (mState.invalidate(released, loop) && loop) loop->dropInvalidSources();
}

} // namespace pf
