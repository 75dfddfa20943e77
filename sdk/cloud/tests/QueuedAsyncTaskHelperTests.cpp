/*
 * Tests a helper that runs tasks one after another on a background thread and delivers results to
 * the queue of its creator. Journal tasks write a mark when they begin and end, so the order of a
 * whole run can be compared as one text. Gated tasks hold the runner in place while a test appends
 * or removes others. The test thread then pumps the main loop until the journal or a flag shows
 * the expected state.
 */
#include "platform/base/OperationQueue.h"
#include "platform/base/Thread.h"
#include "platform/testing/RunLoopDriver.h"
#include "sdk/cloud/tasks/QueuedAsyncTaskHelper.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <thread>

namespace {

// Shared by the tasks of one test and by the test itself, hence the mutex. The highest value
// "running" ever reached is kept in mostAtOnce, which reveals an overlap even after it has passed.
struct Journal {
    std::mutex mutex;
    std::vector<std::string> entries;
    int running = 0;
    int mostAtOnce = 0;
    void add(const std::string& entry) {
        std::lock_guard lock(mutex);
        entries.push_back(entry);
    }
    std::string text() {
        std::lock_guard lock(mutex);
        std::string all;
        // Each entry is followed by a space, the last one too, so expected texts must end in a
        // space.
        for (const auto& e : entries) {
            all += e + " ";
        }
        return all;
    }
};

// A task that writes to the journal and, when gated, waits until it is opened or stopped.
class JournalTask : public QueuedAsyncTask {
public:
    JournalTask(std::string name, Journal& journal, bool gated = false)
        : mName(std::move(name)), mJournal(journal), mGated(gated) {}
    // Writes "a+" at the start and at the end "a-", or "a~" when the task was stopped.
    void run() override {
        {
            // This lock ends before the wait below. Held any longer, it would block journal.text()
            // in the test for as long as the gate stays closed.
            std::lock_guard lock(mJournal.mutex);
            mJournal.entries.push_back(mName + "+");
            mJournal.mostAtOnce = std::max(mJournal.mostAtOnce, ++mJournal.running);
        }
        std::unique_lock lock(mMutex);
        mStarted = true;
        mChanged.notify_all();
        // The condition is tested before sleeping, so an open() or stop() that came before run()
        // is not lost, and an ungated task passes straight through.
        mChanged.wait(lock, [this] { return !mGated || mOpen; });
        lock.unlock();
        std::lock_guard journalLock(mJournal.mutex);
        --mJournal.running;
        mJournal.entries.push_back(mName + (mStopped ? "~" : "-"));
    }
    void stop() override {
        std::lock_guard lock(mMutex);
        mStopped = true;
        // The wait in run() looks only at mOpen, so stopping has to open the gate as well.
        mOpen = true;
        mChanged.notify_all();
    }
    void open() {
        std::lock_guard lock(mMutex);
        mOpen = true;
        mChanged.notify_all();
    }
    bool started() {
        std::lock_guard lock(mMutex);
        return mStarted;
    }
    bool stopped() {
        std::lock_guard lock(mMutex);
        return mStopped;
    }

private:
    std::string mName;
    Journal& mJournal;
    bool mGated;
    std::mutex mMutex;
    std::condition_variable mChanged;
    bool mStarted = false;
    bool mOpen = false;
    bool mStopped = false;
};

class QueuedAsyncTaskHelperTest : public ::testing::Test {
protected:
    bool settle(const std::function<bool()>& pred) { return driver.runMainUntil(pred); }
    pf::RunLoopDriver driver;
    Journal journal;
};

TEST_F(QueuedAsyncTaskHelperTest, TasksRunOneAtATimeInOrder) {
    auto helper = QueuedAsyncTaskHelper::create();
    for (const char* name : {"a", "b", "c", "d"}) {
        helper->appendQueuedAsyncTask(std::make_shared<JournalTask>(name, journal));
    }
    ASSERT_TRUE(settle([&] { return journal.text() == "a+ a- b+ b- c+ c- d+ d- "; })) << journal.text();
    EXPECT_EQ(journal.mostAtOnce, 1);
    // A separate wait, because the last "d-" is written inside run(), when the helper may still
    // hold the task as running.
    ASSERT_TRUE(settle([&] { return !helper->runningTask(); }));
}

TEST_F(QueuedAsyncTaskHelperTest, NoDuplicateIsAddedWaitingOrRunning) {
    auto helper = QueuedAsyncTaskHelper::create();
    auto a = std::make_shared<JournalTask>("a", journal, true);
    auto b = std::make_shared<JournalTask>("b", journal);
    helper->appendQueuedAsyncTask(a);
    // Only once "a" has started does the second append meet a running task instead of a waiting
    // one.
    ASSERT_TRUE(settle([&] { return a->started(); }));
    helper->appendQueuedAsyncTask(a);
    helper->appendQueuedAsyncTask(b);
    helper->appendQueuedAsyncTask(b);
    driver.drainMain();
    // Just "b" is left: the running "a" is not part of tasks(), and neither repeat was added.
    EXPECT_EQ(helper->tasks().size(), 1u);
    a->open();
    ASSERT_TRUE(settle([&] { return journal.text() == "a+ a- b+ b- "; })) << journal.text();
}

TEST_F(QueuedAsyncTaskHelperTest, RemovingTheRunningTaskStopsItAndAnswersNo) {
    auto helper = QueuedAsyncTaskHelper::create();
    auto a = std::make_shared<JournalTask>("a", journal, true);
    auto b = std::make_shared<JournalTask>("b", journal, true);
    auto c = std::make_shared<JournalTask>("c", journal);
    helper->appendQueuedAsyncTask(a);
    helper->appendQueuedAsyncTask(b);
    helper->appendQueuedAsyncTask(c);
    ASSERT_TRUE(settle([&] { return a->started(); }));
    // A waiting task is taken out and the answer is yes. It is stopped too, although it never ran.
    EXPECT_TRUE(helper->removeQueuedAsyncTask(b));
    EXPECT_TRUE(b->stopped());
    // A running task cannot be taken out, so the answer is no, but it is told to stop. That opens
    // its gate, writes "a~" and lets "c" follow.
    EXPECT_FALSE(helper->removeQueuedAsyncTask(a));
    EXPECT_FALSE(helper->removeQueuedAsyncTask(nullptr));
    ASSERT_TRUE(settle([&] { return journal.text() == "a+ a~ c+ c- "; })) << journal.text();
    EXPECT_FALSE(b->started());
    // A finished task is no longer held, so there is nothing to remove.
    EXPECT_FALSE(helper->removeQueuedAsyncTask(c));
}

TEST_F(QueuedAsyncTaskHelperTest, ResultsReachTheCreatorsQueueInOrder) {
    auto helper = QueuedAsyncTaskHelper::create();
    EXPECT_EQ(helper->currentOperationQueue(), pf::OperationQueue::mainQueue());
    std::vector<int> seen;
    bool allOnMain = true;
    std::thread worker([&] {
        for (int i = 0; i < 50; ++i) {
            // The index is captured by value because the blocks run after the loop has moved on.
            // The other captures refer to locals, so the test must not leave before all 50 have
            // run.
            helper->executeOnOriginalThread([&, i] {
                allOnMain = allOnMain && pf::Thread::isMainThread();
                seen.push_back(i);
            });
        }
    });
    // The main thread is blocked here, so main-queue blocks run only in the wait below. They all
    // touch "seen" on that one thread, which is why it needs no lock.
    worker.join();
    ASSERT_TRUE(settle([&] { return seen.size() == 50; }));
    EXPECT_TRUE(allOnMain);
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(seen[i], i);
    }
}

TEST_F(QueuedAsyncTaskHelperTest, HelperMadeWithoutACurrentQueueDeliversOnTheMainOne) {
    std::shared_ptr<QueuedAsyncTaskHelper> helper;
    // A bare std::thread has no operation queue of its own, so the helper has to fall back on the
    // main queue.
    std::thread maker([&] { helper = QueuedAsyncTaskHelper::create(); });
    maker.join();
    bool delivered = false;
    // The flag takes the result of the thread check, so delivery on another thread would leave the
    // wait unsatisfied.
    helper->executeOnOriginalThread([&] { delivered = pf::Thread::isMainThread(); });
    ASSERT_TRUE(settle([&] { return delivered; }));
}

} // namespace
