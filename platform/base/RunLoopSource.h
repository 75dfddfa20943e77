#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/base/SourceCallback.h"

namespace pf {

class RunLoop;

// A source that fires when signalled: signal() from any thread marks it and wakes its run loop, which then calls
// the callback once (in one of the source's modes), however many signals came in between. A source that is never
// signalled never fires, but it keeps its modes non-empty, so a run loop with one keeps running.
class RunLoopSource : public std::enable_shared_from_this<RunLoopSource> {
public:
    using Callback = std::function<void()>;

    static std::shared_ptr<RunLoopSource> create(Callback callback);
    ~RunLoopSource();

    void signal();
    bool isSignalled() const { return mSignalled.load(); }
    // Removes the source from its run loop and releases the callback. Safe from any thread.
    void invalidate();
    bool isValid() const { return mState.isValid(); }

private:
    friend class RunLoop;
    void fireFromRunLoop();
    explicit RunLoopSource(Callback callback);

    std::atomic<bool> mSignalled{false};
    SourceCallback<Callback> mState;
};

} // namespace pf
