/*
 * Tests how a notification center picks the observers of a post, how long it keeps them, and on
 * which thread they run. Observers are registered either as a block, which returns a token for
 * removal, or with an object that the center holds only weakly. A plain post calls observers at
 * once on the posting thread. Posts to the main queue, and blocks registered with a queue, wait
 * until that queue runs, which the tests control with the run-loop driver.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/base/DispatchQueue.h"
#include "platform/base/Thread.h"
#include "platform/foundation/Literals.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/String.h"
#include "platform/testing/NotificationRecorder.h"
#include "platform/testing/RunLoopDriver.h"

using namespace pf;

TEST(NotificationTest, RemovalAndAdditionDuringAPost) {
    NotificationCenter center;
    std::vector<std::string> calls;
    auto observer = std::make_shared<int>(0);
    // Declared first because the first block refers to both, and b gets its value only after that
    // block is registered.
    ObserverToken b, d;
    center.addObserverForName("n", nullptr, nullptr, [&](const Notification&) {
        calls.push_back("a");
        center.removeObserver(b);
        if (!d)
            d = center.addObserverForName("n", nullptr, nullptr, [&](const Notification&) { calls.push_back("d"); });
    });
    b = center.addObserverForName("n", nullptr, nullptr, [&](const Notification&) { calls.push_back("b"); });
    // This form is tied to the observer object and removed by its address; no token is needed.
    center.addObserver(observer, "n", nullptr, [&](const Notification&) {
        calls.push_back("c");
        center.removeObserver(observer.get()); // removes itself
    });
    center.postNotification("n");
    // Removal takes effect within the running post, so b is skipped although it was registered
    // when the post began. Addition does not, so d has to wait for the next post.
    EXPECT_EQ(calls, (std::vector<std::string>{"a", "c"}));
    calls.clear();
    center.postNotification("n");
    // The first block removes b a second time here, which has no effect, and c is gone because it
    // removed itself.
    EXPECT_EQ(calls, (std::vector<std::string>{"a", "d"}));
}

TEST(NotificationTest, FiltersByNameAndObjectIdentity) {
    NotificationCenter center;
    Id sender = str("same text");
    // Equal in text but a separate object, so a filter that compared values instead of identity
    // would wrongly let it through.
    Id equalButOther = str("same text");
    struct Case {
        const char* name;   // filter ("" = any)
        Id object;          // filter (null = any)
        const char* posted; // posted name
        Id postedObject;
        bool delivered;
    };
    // Both filters must match. A filter on sender also refuses a post without an object, while an
    // empty name with a sender accepts any name from that sender.
    const Case cases[] = {
        {"n", nullptr, "n", nullptr, true},       {"n", nullptr, "m", nullptr, false},
        {"", nullptr, "m", sender, true},         {"n", sender, "n", sender, true},
        {"n", sender, "n", equalButOther, false}, {"n", sender, "n", nullptr, false},
        {"", sender, "x", sender, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " / " + c.posted);
        int count = 0;
        auto token = center.addObserverForName(c.name, c.object, nullptr, [&](const Notification& n) {
            ++count;
            EXPECT_EQ(n.name(), c.posted);
            EXPECT_EQ(n.object(), c.postedObject);
        });
        center.postNotification(c.posted, c.postedObject);
        EXPECT_EQ(count, c.delivered ? 1 : 0);
        // Without this, the observer would stay for later cases and refer to a count that no
        // longer exists.
        center.removeObserver(token);
    }
    EXPECT_EQ(center.observerCount(), 0u);
}

TEST(NotificationTest, ObserversAreNotOwned) {
    NotificationCenter center;
    auto observer = std::make_shared<int>(0);
    int calls = 0;
    center.addObserver(observer, "n", nullptr, [&](const Notification&) { ++calls; });
    center.addObserver(observer, "m", nullptr, [&](const Notification&) { ++calls; });
    // Naming a notification removes only that registration, so the one for "n" still answers and
    // calls becomes 1.
    center.removeObserver(observer.get(), "m");
    center.postNotification("m");
    center.postNotification("n");
    EXPECT_EQ(calls, 1);
    // The test's own pointer is the sole owner, so two registrations have added none.
    EXPECT_EQ(observer.use_count(), 1);
    observer.reset();
    center.postNotification("n");
    EXPECT_EQ(calls, 1);
    // The dead observer's registration disappears without an explicit removal.
    EXPECT_EQ(center.observerCount(), 0u);

    // The weak form finds an observer through any of its base classes.
    struct First {
        virtual ~First() = default;
        int a = 0;
    };
    struct Second {
        virtual ~Second() = default;
        int b = 0;
    };
    struct Both : First, Second {};
    auto both = std::make_shared<Both>();
    center.addObserver(both, "n", nullptr, [&](const Notification&) { ++calls; });
    std::shared_ptr<Second> asSecond = both;
    // Second is the second base, so its part of the object lies at another address than the object
    // itself. The removal below therefore has to recognise the observer by shared ownership, not
    // by comparing addresses.
    ASSERT_NE(static_cast<const void*>(asSecond.get()), static_cast<const void*>(both.get()));
    center.removeObserver(std::weak_ptr<const void>(asSecond));
    center.postNotification("n");
    EXPECT_EQ(calls, 1);

    // An object filter that has gone away matches nothing more.
    Id object = str("o");
    center.addObserverForName("n", object, nullptr, [&](const Notification&) { ++calls; });
    // A null filter normally means any object. A filter whose object has died must not turn into
    // that, so the following post with an equal string stays undelivered.
    object.reset();
    center.postNotification("n", str("o"));
    EXPECT_EQ(calls, 1);
}

TEST(NotificationTest, PostsFromTheMainQueueArriveOnTheMainThreadInOrder) {
    RunLoopDriver driver;
    NotificationRecorder recorder({"first", "second"});
    auto info = std::make_shared<int>(0);
    std::thread background([] {
        NotificationCenter::defaultCenter().postNotificationOnMainQueue("first");
        NotificationCenter::defaultCenter().postNotificationOnMainQueue("ignored");
        NotificationCenter::defaultCenter().postNotificationOnMainQueue("second");
        NotificationCenter::defaultCenter().postNotification("first"); // synchronous, on this thread
    });
    // After the join all four posts have been made, but the main queue has not run, so only the
    // synchronous one is recorded.
    background.join();
    auto direct = recorder.records();
    ASSERT_EQ(direct.size(), 1u);
    EXPECT_FALSE(direct[0].onMainThread);
    // Drops the direct record, so that the names checked next come only from the main queue.
    recorder.clear();
    driver.drainMain();
    // The recorder was given two names, so "ignored" is missing, and the order is that of posting.
    EXPECT_EQ(recorder.names(), (std::vector<std::string>{"first", "second"}));
    for (const auto& r : recorder.records()) {
        EXPECT_TRUE(r.onMainThread);
        EXPECT_EQ(r.thread, Thread::main());
    }

    // Block observers with a queue get the notification there, later.
    int onQueue = 0;
    auto token = NotificationCenter::defaultCenter().addObserverForName("queued", nullptr, DispatchQueue::main(),
                                                                        [&](const Notification&) { ++onQueue; });
    NotificationCenter::defaultCenter().postNotification("queued");
    // With a queue given, posting only schedules the block, even when the post is made on the main
    // thread.
    EXPECT_EQ(onQueue, 0);
    driver.drainMain();
    EXPECT_EQ(onQueue, 1);
    NotificationCenter::defaultCenter().postNotification("queued");
    // Removal also cancels a delivery that is already scheduled, so onQueue, which the block
    // refers to, stays at 1 after the drain.
    NotificationCenter::defaultCenter().removeObserver(token); // before it was delivered
    driver.drainMain();
    EXPECT_EQ(onQueue, 1);
}
