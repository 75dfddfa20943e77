/*
 * Checks that SequenceChecker ties itself to one thread and reports calls made from another, and
 * that the main-thread check does likewise. The fixture swaps in a failure handler that appends
 * messages to gFailures, so a failed check can be counted and its text searched, and puts the
 * earlier handler back afterwards. The list has no lock: the tests join the other thread, or wait
 * for its task, before they read it.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/base/SequenceChecker.h"
#include "platform/base/Thread.h"

using namespace pf;

namespace {

// Failures recorded instead of aborting. Written by the failing thread, read after it has been joined.
std::vector<std::string> gFailures;

void recordFailure(const char* message) {
    gFailures.push_back(message);
}

class SequenceCheckerTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!SequenceChecker::kEnabled) GTEST_SKIP() << "thread checks are compiled out in this build";
        gFailures.clear();
        previous = SequenceChecker::setFailureHandler(&recordFailure);
    }
    void TearDown() override {
        // TearDown runs even when SetUp skipped the test. Nothing was installed then, so the
        // restore needs the same condition as the swap.
        if (SequenceChecker::kEnabled) SequenceChecker::setFailureHandler(previous);
    }

    // Runs fn on a fresh thread with the given name and waits for it.
    static void onThread(const char* name, const std::function<void()>& fn) {
        // The name is set before the start so that a message recorded by fn can already carry it.
        // The join lets fn capture the caller's locals by reference.
        auto thread = Thread::create(fn);
        thread->setName(name);
        thread->start();
        thread->join();
    }

    SequenceChecker::FailureHandler previous = nullptr;
};

} // namespace

TEST_F(SequenceCheckerTest, BindsAndReportsCallsFromOtherThreads) {
    struct Case {
        const char* name;
        // Prepares the checker on the test's thread; `worker` is a started run-loop thread named "worker".
        std::function<void(SequenceChecker&, const std::shared_ptr<Thread>& worker)> prepare;
        bool passesOnTestThread;
        bool passesOnWorker;
        const char* expectedThread; // named in the failure message; nullptr for the test's own thread
    };
    // In the first case the check on the test's thread does the binding, so the worker's later
    // check must fail. With an explicit binding the results are reversed: one failure here, none
    // on the worker.
    const Case cases[] = {
        {"the first call binds", [](SequenceChecker&, const auto&) {}, true, false, nullptr},
        {"bound explicitly", [](SequenceChecker& c, const auto& worker) { c.bindTo(worker); }, false, true, "worker"},
        {"detached after use binds again",
         [](SequenceChecker& c, const auto& worker) {
             // If detach() left the worker bound, the check below would record a failure. It would
             // be counted with the next one, because the list is not cleared after prepare.
             c.bindTo(worker);
             c.detach();
             PF_CHECK_SEQUENCE(c);
         },
         true, false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The first case ends with the worker's failure still in the list, which would spoil the
        // next count.
        gFailures.clear();
        auto worker = Thread::createRunLoopThread();
        worker->setName("worker");
        worker->start();
        SequenceChecker checker;
        c.prepare(checker, worker);
        PF_CHECK_SEQUENCE(checker);
        EXPECT_EQ(gFailures.size(), c.passesOnTestThread ? 0u : 1u);
        gFailures.clear();
        // The true makes perform wait for the task, so the list can be read on the next line and
        // the captured checker is still alive.
        worker->perform([&checker] { PF_CHECK_SEQUENCE(checker); }, true);
        ASSERT_EQ(gFailures.size(), c.passesOnWorker ? 0u : 1u);
        if (!c.passesOnWorker) {
            EXPECT_NE(gFailures[0].find("BindsAndReportsCallsFromOtherThreads"), std::string::npos) << gFailures[0];
            EXPECT_NE(gFailures[0].find("ran on thread \"worker\""), std::string::npos) << gFailures[0];
            // The test's own thread has no name fixed here, so the expected one is asked for at
            // run time.
            const std::string expected = c.expectedThread ? c.expectedThread : Thread::current()->name();
            EXPECT_NE(gFailures[0].find("belongs on thread \"" + expected + "\""), std::string::npos) << gFailures[0];
        }
        worker->cancel();
        worker->join();
    }
}

TEST_F(SequenceCheckerTest, MainThreadCheck) {
    PF_CHECK_MAIN_THREAD();
    EXPECT_TRUE(gFailures.empty());
    onThread("off-main", [] { PF_CHECK_MAIN_THREAD(); });
    ASSERT_EQ(gFailures.size(), 1u);
    EXPECT_NE(gFailures[0].find("ran on thread \"off-main\""), std::string::npos) << gFailures[0];
}

// The first check binds the checker to a thread that then ends. The binding must survive that end:
// a check from the test's thread has to fail and not quietly bind again.
TEST_F(SequenceCheckerTest, ABoundThreadThatEndedAcceptsNobody) {
    SequenceChecker checker;
    onThread("gone", [&checker] { PF_CHECK_SEQUENCE(checker); });
    EXPECT_TRUE(gFailures.empty());
    PF_CHECK_SEQUENCE(checker);
    ASSERT_EQ(gFailures.size(), 1u);
    // The thread's object may outlive join() for a moment (its last references go as the thread unwinds).
    const bool named = gFailures[0].find("belongs on thread \"gone\"") != std::string::npos;
    const bool ended = gFailures[0].find("belongs on a thread that has ended") != std::string::npos;
    EXPECT_TRUE(named || ended) << gFailures[0];
}

TEST_F(SequenceCheckerTest, WithoutAHandlerAFailedCheckAborts) {
    SequenceChecker::setFailureHandler(nullptr);
    // The threadsafe style runs the test again in a new process up to the death statement, so the
    // lines above it take effect there too.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    SequenceChecker checker;
    auto worker = Thread::createRunLoopThread();
    worker->setName("bound-worker");
    // The worker is never started: binding needs just the Thread object, and there is nothing to
    // cancel or join.
    checker.bindTo(worker);
    EXPECT_DEATH(PF_CHECK_SEQUENCE(checker), "thread check failed: .*WithoutAHandlerAFailedCheckAborts.*"
                                             "belongs on thread \"bound-worker\"");
}
