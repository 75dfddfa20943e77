#pragma once

#include <functional>
#include <memory>
#include <string>

namespace pf {

class Thread;

// A serial queue of blocks. The main queue runs its blocks on the main run loop (in the common modes), in order;
// every other serial queue has a thread of its own, whose run loop runs its blocks in order. Delays are measured on
// the shared clock.
//
// sync() onto the queue one is running on runs the block inline at once instead of deadlocking (the platform would
// deadlock there; nothing in the app relies on that). sync() onto the main queue from the main thread also runs
// inline.
class DispatchQueue : public std::enable_shared_from_this<DispatchQueue> {
public:
    using Block = std::function<void()>;

    static std::shared_ptr<DispatchQueue> main();
    // A new serial queue with its own thread (started with the queue, ended when the queue goes away: blocks still
    // queued then run first; blocks waiting for their delay are dropped).
    static std::shared_ptr<DispatchQueue> createSerial(const std::string& label);
    // A process-wide serial queue for background work.
    static std::shared_ptr<DispatchQueue> global();

    ~DispatchQueue();

    void async(Block block);
    void after(double delay, Block block);
    void sync(Block block);

    const std::string& label() const { return mLabel; }
    // Whether the calling thread is this queue's thread.
    bool isCurrent() const;
    // The thread that runs the blocks (for the main queue, the main thread of the moment).
    std::shared_ptr<Thread> thread() const;

private:
    DispatchQueue(std::string label, std::shared_ptr<Thread> thread, bool isMain);

    std::string mLabel;
    std::shared_ptr<Thread> mThread;
    bool mIsMain;
};

} // namespace pf
