/*
 * Tests Thread and its run loop: settings made before the start, tasks queued before and after it,
 * cancelling, and moving the main-thread role. Thread bodies write what they see into locals
 * captured by reference, and the test reads those after a join or a waiting perform, which orders
 * the accesses.
 */
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <string>

#include "platform/base/RunLoop.h"
#include "platform/base/Thread.h"

using namespace pf;

TEST(ThreadTest, SettingsAreAppliedToTheStartedThread) {
    struct Case {
        const char* name;
        double priority;
        std::size_t stack;
    };
    // The last case asks for priority 1.5, above the 1.0 that priority() may report, and for stack
    // 0, which skips the size check below.
    const Case cases[] = {{"com.kemmo.read", 0.5, 1048576}, {"com.kemmo.write", 0.2, 1048576}, {"plain", 1.5, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string seenName;
        std::size_t seenStack = 0;
        // These start with the wrong answers, so a body that never ran fails the test.
        bool seenMain = true, sameObject = false;
        // Declared before the lambda because the body compares itself with it, and assigned before
        // start() so the body sees it set.
        std::shared_ptr<Thread> thread;
        thread = Thread::create([&] {
            seenName = Thread::current()->name();
            seenMain = Thread::isMainThread();
            sameObject = Thread::current() == thread && RunLoop::current() == thread->runLoop();
            pthread_attr_t attr;
            // Reads the attributes of the running thread, hence the size really in force. The
            // attribute object must be destroyed afterwards.
            pthread_getattr_np(pthread_self(), &attr);
            pthread_attr_getstacksize(&attr, &seenStack);
            pthread_attr_destroy(&attr);
        });
        thread->setName(c.name);
        thread->setPriority(c.priority);
        thread->setStackSize(c.stack);
        EXPECT_FALSE(thread->isExecuting());
        ASSERT_TRUE(thread->start());
        EXPECT_FALSE(thread->start()); // once only
        thread->join();
        EXPECT_TRUE(thread->isFinished());
        EXPECT_EQ(seenName, c.name);
        EXPECT_FALSE(seenMain);
        EXPECT_TRUE(sameObject);
        EXPECT_LE(thread->priority(), 1.0);
        if (c.stack) {
            EXPECT_GE(seenStack, c.stack);
        }
    }
}

TEST(ThreadTest, PerformsQueuedBeforeStartRunOnTheThread) {
    auto thread = Thread::createRunLoopThread();
    std::shared_ptr<Thread> ranOn;
    thread->perform([&] { ranOn = Thread::current(); });
    thread->start();
    // An empty waiting task serves as a barrier: once it has run, the task queued before the start
    // has run too, and ranOn may be read.
    thread->perform([] {}, true);
    EXPECT_EQ(ranOn, thread);
    // Cancelling ends the run loop thread once its queue is empty.
    std::atomic<int> late{0};
    thread->perform([&] { ++late; });
    thread->cancel();
    thread->join();
    EXPECT_EQ(late.load(), 1);
    EXPECT_TRUE(thread->runLoop()->isDead());
}

TEST(ThreadTest, MainThreadIsTheProcessThreadUnlessDesignated) {
    auto main = Thread::main();
    EXPECT_TRUE(Thread::isMainThread());
    EXPECT_EQ(RunLoop::main(), RunLoop::current());
    std::shared_ptr<Thread> designated;
    bool mainAfter = false, mainBefore = true;
    // A plain std::thread, so Thread::current() has to supply an object for a thread that
    // Thread::create did not make.
    std::thread other([&] {
        mainBefore = Thread::isMainThread();
        Thread::setMainThread();
        designated = Thread::current();
        mainAfter = Thread::isMainThread();
    });
    other.join();
    EXPECT_FALSE(mainBefore);
    EXPECT_TRUE(mainAfter);
    EXPECT_EQ(Thread::main(), designated);
    EXPECT_FALSE(Thread::isMainThread());
    // Hands the role back to this thread, which later tests in the process may rely on.
    Thread::setMainThread();
    EXPECT_EQ(Thread::main(), main);
}
