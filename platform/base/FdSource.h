#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/base/SourceCallback.h"

namespace pf {

class RunLoop;

// Readiness of a file descriptor delivered on a run loop (sockets, pipes, event descriptors). Level-triggered:
// while the descriptor stays readable (or writable) and that interest is set, every pass of the run loop in one of
// the source's modes calls the callback again, so a user who is not interested in writability any more clears it
// with setInterest(). Errors and hang-ups are reported whenever any interest is set; with no interest the
// descriptor is not watched at all.
// The source does not own the descriptor: remove or invalidate the source before closing it. Removing or
// invalidating a source (this one or another) from inside a callback is safe; a removed source is not called again.
class FdSource : public std::enable_shared_from_this<FdSource> {
public:
    enum Event : unsigned {
        kReadable = 1,
        kWritable = 2,
        kError = 4,  // an error is pending on the descriptor
        kHangUp = 8, // the peer closed (reads give end of file or error)
    };
    using Callback = std::function<void(FdSource& source, unsigned events)>;

    // interest: kReadable and/or kWritable.
    static std::shared_ptr<FdSource> create(int fd, unsigned interest, Callback callback);
    ~FdSource();

    int fd() const { return mFd; }
    // Changes what is watched; safe from any thread (the run loop is woken to take the change).
    void setInterest(unsigned interest);
    unsigned interest() const { return mInterest.load(); }

    // Removes the source from every run loop and releases the callback. Safe from any thread.
    void invalidate();
    bool isValid() const { return mState.isValid(); }

private:
    friend class RunLoop;
    void fireFromRunLoop(unsigned events);
    FdSource(int fd, unsigned interest, Callback callback);

    const int mFd;
    std::atomic<unsigned> mInterest;
    SourceCallback<Callback> mState;
};

} // namespace pf
