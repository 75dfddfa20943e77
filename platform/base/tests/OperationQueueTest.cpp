/*
 * Drives operation queues through their limits, priorities, dependencies, cancellation, completion
 * blocks and subclassing, and checks the queue tied to the main run loop. A RunLoopDriver supplies
 * virtual time, so an operation that ends after a delay stays unfinished until the test advances
 * the clock. RemoteOperation stands for work that ends on another thread, while Recorder collects
 * the order in which blocks ran. Tests first let everything settle or wait for the queue, and then
 * look at what was recorded.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/Operation.h"
#include "platform/base/OperationQueue.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Thread.h"
#include "platform/testing/RunLoopDriver.h"

using namespace pf;

namespace {

// A concurrent operation that, once started, hands its end to another thread's run loop `delay` virtual seconds
// later, the way a network request finishes on the network thread.
class RemoteOperation : public Operation {
public:
    // The two counters are held by reference and shared by all operations of a test, so they must
    // outlive every operation and its delayed end.
    RemoteOperation(std::shared_ptr<Thread> finisher, double delay, std::atomic<int>& running, std::atomic<int>& peak)
        : mFinisher(std::move(finisher)), mDelay(delay), mRunning(running), mPeak(peak) {}
    bool isConcurrent() const override { return true; }
    void start() override {
        // A cancelled operation must still finish, or its queue slot and its dependents would wait
        // for good. It leaves the counters alone, so a peak of 0 proves that no work began.
        if (isCancelled()) {
            sawCancelled = true;
            finish();
            return;
        }
        setExecuting(true);
        int now = ++mRunning;
        int peak = mPeak.load();
        // Raises the peak without a lock. A failed exchange reloads `peak`, so the loop ends once
        // the stored value is at least `now`: with now 3 and a stored 2 it writes 3, but if
        // another thread has just written 4 it stops.
        while (now > peak && !mPeak.compare_exchange_weak(peak, now)) {
        }
        // The closures own the operation, so it lives until its delayed end has run even if the
        // queue and the test let go of it.
        auto self = std::static_pointer_cast<RemoteOperation>(shared_from_this());
        // The delay is set up from within the finisher thread because RunLoop::current() means the
        // loop of the calling thread.
        mFinisher->perform([self] {
            RunLoop::current()->performAfterDelay(
                [self] {
                    // Counted down before finish(), which frees the slot: in the other order the
                    // next operation could start first and push the count past the queue's limit.
                    --self->mRunning;
                    self->finish();
                },
                self->mDelay);
        });
    }
    std::atomic<bool> sawCancelled{false};

private:
    std::shared_ptr<Thread> mFinisher;
    double mDelay;
    std::atomic<int>& mRunning;
    std::atomic<int>& mPeak;
};

// Blocks may run on different threads, so both the writing and the copying out take the mutex. The
// closures from add() keep a pointer to the recorder, which must outlive them.
struct Recorder {
    std::mutex mutex;
    std::vector<std::string> order;
    std::function<void()> add(std::string what) {
        return [this, what] {
            std::lock_guard<std::mutex> guard(mutex);
            order.push_back(what);
        };
    }
    std::vector<std::string> get() {
        std::lock_guard<std::mutex> guard(mutex);
        return order;
    }
};

} // namespace

TEST(OperationQueueTest, AtMostMaxConcurrentOperationsHoldSlotsUntilFinished) {
    RunLoopDriver driver;
    auto finisher = Thread::createRunLoopThread();
    finisher->start();
    auto queue = OperationQueue::create();
    queue->setMaxConcurrentOperationCount(4);
    std::atomic<int> running{0}, peak{0};
    std::vector<std::shared_ptr<RemoteOperation>> ops;
    for (int i = 0; i < 10; ++i) {
        // The delays go 1, 2, 3, 1 and so on, so slots come free at different times.
        ops.push_back(std::make_shared<RemoteOperation>(finisher, 1.0 + i % 3, running, peak));
        queue->addOperation(ops.back());
    }
    driver.waitUntilIdle();
    // Virtual time has not moved, so the first four operations have started and none can end; the
    // count of ten includes those still running.
    EXPECT_EQ(running.load(), 4);
    EXPECT_EQ(queue->operationCount(), 10u);
    // The ten delays add up to 19 seconds, so 30 would be enough even if they ran one after the
    // other.
    driver.advance(30);
    EXPECT_EQ(peak.load(), 4);
    EXPECT_EQ(queue->operationCount(), 0u);
    for (auto& op : ops)
        EXPECT_TRUE(op->isFinished());
    finisher->cancel();
    finisher->join();
}

TEST(OperationQueueTest, PriorityThenOrderAddedDecideWhichReadyOperationStarts) {
    RunLoopDriver driver;
    auto queue = OperationQueue::create();
    queue->setMaxConcurrentOperationCount(1);
    // Held back until all six are in; otherwise "normal1" could start before the others were there
    // to compete. With one slot, the order of running is the order of choice.
    queue->setSuspended(true);
    Recorder rec;
    struct Item {
        const char* name;
        int priority;
    };
    // A plain number works as a priority too: 10 is expected ahead of kVeryHigh. The two kNormal
    // items show that equals keep the order in which they were added.
    const Item items[] = {{"normal1", Operation::kNormal},
                          {"low", Operation::kLow},
                          {"veryHigh", Operation::kVeryHigh},
                          {"normal2", Operation::kNormal},
                          {"head", 10},
                          {"veryLow", Operation::kVeryLow}};
    for (const auto& item : items) {
        auto op = BlockOperation::create(rec.add(item.name));
        op->setQueuePriority(item.priority);
        queue->addOperation(op);
    }
    driver.waitUntilIdle();
    EXPECT_TRUE(rec.get().empty()); // suspended: nothing starts
    EXPECT_EQ(queue->operationCount(), 6u);
    queue->setSuspended(false);
    queue->waitUntilAllOperationsAreFinished();
    EXPECT_EQ(rec.get(), (std::vector<std::string>{"head", "veryHigh", "normal1", "normal2", "low", "veryLow"}));
}

TEST(OperationQueueTest, DependenciesAndCancellation) {
    RunLoopDriver driver;
    auto queue = OperationQueue::create();
    Recorder rec;
    auto a = BlockOperation::create(rec.add("a"));
    auto b = BlockOperation::create(rec.add("b"));
    auto c = BlockOperation::create(rec.add("c"));
    c->addDependency(a);
    c->addDependency(b);
    b->addDependency(a);
    // Added in the reverse of the expected order, so that the dependencies and not the order of
    // adding produce a, b, c.
    queue->addOperation(c);
    queue->addOperation(b);
    queue->addOperation(a);
    queue->waitUntilAllOperationsAreFinished();
    EXPECT_EQ(rec.get(), (std::vector<std::string>{"a", "b", "c"}));

    // A waiting operation that is cancelled is still started, sees the cancellation and finishes; its dependent
    // counts the cancelled dependency as done.
    std::atomic<int> running{0}, peak{0};
    auto never = BlockOperation::create(rec.add("never")); // in no queue: never finishes
    // This thread is never started: the cancelled path of RemoteOperation::start() does not use
    // it.
    auto finisher = Thread::createRunLoopThread();
    auto waiting = std::make_shared<RemoteOperation>(finisher, 0, running, peak);
    waiting->addDependency(never);
    auto dependent = BlockOperation::create(rec.add("dependent"));
    dependent->addDependency(waiting);
    queue->addOperation(dependent);
    queue->addOperation(waiting);
    driver.waitUntilIdle();
    EXPECT_FALSE(waiting->isReady());
    EXPECT_EQ(queue->operationCount(), 2u);
    // Cancelling makes the operation startable although "never" has not finished. Its start() then
    // finishes it at once, which in turn releases `dependent`.
    waiting->cancel();
    queue->waitUntilAllOperationsAreFinished();
    EXPECT_TRUE(waiting->sawCancelled);
    EXPECT_EQ(peak.load(), 0); // its work never began
    EXPECT_EQ(rec.get(), (std::vector<std::string>{"a", "b", "c", "dependent"}));
}

TEST(OperationQueueTest, CompletionBlockRunsAfterFinish) {
    RunLoopDriver driver;
    auto queue = OperationQueue::create();
    auto op = BlockOperation::create([] {});
    std::atomic<bool> finishedSeen{false};
    // The block holds the operation weakly, since an operation owning a block that owns the
    // operation would never be freed.
    std::weak_ptr<Operation> weak = op;
    op->setCompletionBlock([&, weak] {
        if (auto strong = weak.lock()) finishedSeen = strong->isFinished();
    });
    queue->addOperation(op);
    op->waitUntilFinished();
    // The wait above ends with the operation's finish, which can come before the completion block
    // has run, so the test lets everything settle as well.
    driver.waitUntilIdle();
    EXPECT_TRUE(finishedSeen.load());
}

namespace {

// A queue that, like a request queue, takes only some operations and counts what it takes.
class CountingQueue : public OperationQueue {
public:
    void addOperation(const std::shared_ptr<Operation>& op) override {
        // Anything that is not a block operation is dropped without being counted, so the queue
        // never waits for it.
        if (!std::dynamic_pointer_cast<BlockOperation>(op)) return;
        ++added;
        OperationQueue::addOperation(op);
    }
    int added = 0;
};

} // namespace

TEST(OperationQueueTest, SubclassCanOverrideAdding) {
    RunLoopDriver driver;
    auto queue = std::make_shared<CountingQueue>();
    std::atomic<int> ran{0};
    queue->addOperationWithBlock([&] { ++ran; });
    queue->addOperation(std::make_shared<Operation>());
    queue->addOperations({BlockOperation::create([&] { ++ran; })}, true);
    queue->waitUntilAllOperationsAreFinished();
    // Two of the three adds count: the block and the list both reach the override, and the plain
    // operation is turned away there.
    EXPECT_EQ(queue->added, 2);
    EXPECT_EQ(ran.load(), 2);
}

namespace {

TEST(MainQueueTest, RunsOnTheMainRunLoopOneAtATimeAndIsTheCurrentQueueThere) {
    RunLoopDriver driver;
    auto mainQueue = OperationQueue::mainQueue();
    EXPECT_EQ(OperationQueue::currentQueue(), mainQueue);
    EXPECT_EQ(mainQueue->maxConcurrentOperationCount(), 1);
    std::vector<std::string> seen;
    for (const char* name : {"first", "second"}) {
        // `name` is captured by value because the loop variable is gone by the time the block
        // runs.
        mainQueue->addOperationWithBlock([&seen, name, mainQueue] {
            bool onMain = Thread::isMainThread() && OperationQueue::currentQueue() == mainQueue;
            seen.push_back(std::string(name) + (onMain ? " on main" : " elsewhere"));
        });
    }
    EXPECT_TRUE(seen.empty()) << "started on a later pass";
    driver.drainMain();
    EXPECT_EQ(seen, (std::vector<std::string>{"first on main", "second on main"}));

    auto queue = OperationQueue::create();
    std::shared_ptr<OperationQueue> inside;
    queue->addOperationWithBlock([&inside] { inside = OperationQueue::currentQueue(); });
    queue->waitUntilAllOperationsAreFinished();
    EXPECT_EQ(inside, queue);
    bool none = false;
    // A thread that runs no operation has no current queue, so null is the expected answer.
    std::thread plain([&none] { none = OperationQueue::currentQueue() == nullptr; });
    plain.join();
    EXPECT_TRUE(none);
}

} // namespace
