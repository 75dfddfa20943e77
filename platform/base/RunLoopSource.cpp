/*
 * Marks a source as signalled and wakes its run loop, leaving the callback's locking, validity and
 * release to the shared SourceCallback state.
 */
#include "platform/base/RunLoopSource.h"

#include "platform/base/RunLoop.h"

namespace pf {

RunLoopSource::RunLoopSource(Callback callback) : mState(std::move(callback)) {}

RunLoopSource::~RunLoopSource() = default;

std::shared_ptr<RunLoopSource> RunLoopSource::create(Callback callback) {
    return std::shared_ptr<RunLoopSource>(new RunLoopSource(std::move(callback)));
}

void RunLoopSource::signal() {
    if (!mState.isValid()) return;
    mSignalled.store(true);
    if (auto loop = mState.runLoop()) loop->wakeUp();
}

void RunLoopSource::fireFromRunLoop() {
    // Holds a reference so that a callback dropping the last outside one cannot destroy mState
    // while fire() is still using it.
    auto self = shared_from_this();
    mState.fire();
}

void RunLoopSource::invalidate() {
    Callback released;
    std::shared_ptr<RunLoop> loop;
    if (mState.invalidate(released, loop) && loop) loop->dropInvalidSources();
}

} // namespace pf
