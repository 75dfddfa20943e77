/*
 * Tests the prompt that asks the user to rate the app: when it shows, what each choice stores and
 * how the store is opened. PromptScreen sets up the shared state the prompt works with, such as
 * defaults, clock and network flags, so cases that must not affect each other each build their
 * own. A use goes from appLaunched through background work back to the main thread, which is why
 * tests settle before looking for the alert. Outcomes are read from the stored keys and from the
 * calls kept in DelegateLog. RatingPrompt is configured through static calls, which have to come
 * after the reset in PromptScreen's constructor.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/DispatchQueue.h"
#include "platform/device/OtherApps.h"
#include "platform/foundation/Array.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/String.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/ReachabilitySource.h"
#include "platform/testing/FakeClock.h"
#include "platform/testing/FakeHttpServer.h"
#include "platform/foundation/InfoKey.h"
#include "platform/testing/RunLoopDriver.h"
#include "platform/ui/kit/Renderer.h"
#include "platform/ui/kit/SKStoreProductViewController.h"
#include "platform/ui/kit/UIApplication.h"
#include "platform/ui/kit/UILabel.h"
#include "platform/ui/kit/UIViewController.h"
#include "platform/ui/testing/Golden.h"
#include "widgets/controls/RatingPrompt.h"
#include "widgets/tests/ListWidgetsTestKit.h"

namespace {

// Seconds in a day, the unit of the clock and of the stored dates.
constexpr double kDay = 86400;
// The full message with the app's name filled in, compared character by character with what the
// alert shows.
const char* const kMessage = "If you enjoy using Kemmo, would you mind taking a moment to rate it? It won't take more "
                             "than a minute. Thanks for your support!";

// Turns each callback into a short word in one list, so a test can check which calls came and in
// what order with a single comparison.
class DelegateLog : public RatingPromptDelegate {
public:
    void ratingPromptDidDisplayAlert(RatingPrompt&) override { calls.push_back("display"); }
    void ratingPromptDidDeclineToRate(RatingPrompt&) override { calls.push_back("decline"); }
    void ratingPromptDidOptToRate(RatingPrompt&) override { calls.push_back("rate"); }
    void ratingPromptDidOptToRemindLater(RatingPrompt&) override { calls.push_back("remind"); }
    void ratingPromptWillPresentModalView(RatingPrompt&, bool animated) override {
        calls.push_back(std::string("willPresent ") + (animated ? "animated" : "still"));
    }
    void ratingPromptDidDismissModalView(RatingPrompt&, bool animated) override {
        calls.push_back(std::string("didDismiss ") + (animated ? "animated" : "still"));
    }
    // Hands over the list and leaves it empty, so the next check sees only the calls made since
    // this one.
    std::vector<std::string> take() { return std::exchange(calls, {}); }
    std::vector<std::string> calls;
};

// A phone with its own home and defaults, the probe host served on loopback, the network flags injected and a
// root controller on the key window.
struct PromptScreen {
    // Members are built in the order they are declared: the screen first, then the server, whose
    // port the probe host key needs. Moving the key above the server would read the port too
    // early.
    WidgetScreen s;
    pf::FakeHttpServer probe;
    // Points the probe at the loopback server for as long as this object lives, so no test asks a
    // real host.
    pf::InfoKey probeHost{kRatingPromptProbeHostKey, "127.0.0.1:" + std::to_string(probe.port())};
    std::shared_ptr<pf::InjectedReachabilitySource> network =
        std::make_shared<pf::InjectedReachabilitySource>(pf::kReachabilityFlagsReachable);
    std::shared_ptr<DelegateLog> log = std::make_shared<DelegateLog>();
    std::shared_ptr<pf::UIViewController> root = pf::UIViewController::create();

    // The version picks the system the screen imitates; tests of the store address pass older
    // ones.
    explicit PromptScreen(const std::string& systemVersion = "7.0") : s(systemVersion) {
        probe.route("/", pf::FakeHttpServer::Response::text(200, "ok"));
        pf::ReachabilitySource::setShared(network);
        pf::Locale::setCurrent("en_US");
        // Clears what an earlier test left in the shared prompt. The delegate is set after it, so
        // that this screen's log is the one in use.
        RatingPrompt::reset();
        RatingPrompt::setDelegate(log);
        s.window->setRootViewController(root);
        s.driver.drain();
    }
    ~PromptScreen() {
        // Comes first, so that jobs still queued finish while the network source, locale and
        // delegate they may use are in place. Only then is the shared state put back for the next
        // test.
        settle();
        RatingPrompt::reset();
        pf::ReachabilitySource::setShared(nullptr);
        pf::Locale::setCurrent("");
        pf::OtherApps::removeAll();
    }
    pf::FakeClock& clock() { return s.driver.loop().clock(); }
    std::shared_ptr<pf::UserDefaults> defaults() { return pf::UserDefaults::standard(); }
    // The background jobs run, then what they queued on the main thread.
    void settle() {
        // The empty block makes the caller wait on the background queue. The drain has to follow,
        // because those jobs hand their result to the main thread; the other way round the alert
        // could be missed.
        pf::DispatchQueue::global()->sync([] {});
        s.driver.drain();
    }
    // One complete use of the app: it is counted, and with canPrompt true the alert may show by
    // the time this returns.
    void use(bool canPrompt = true) {
        RatingPrompt::appLaunched(canPrompt);
        settle();
    }
    // Whether the probe's request reached the loopback host (real sockets: waited for in real time, up to the safety
    // limit).
    bool probeAsked() {
        probe.waitForRequests(1);
        // Waiting can end at the limit with nothing received, so the list is checked for being
        // empty before its front is read.
        auto requests = probe.requests();
        return !requests.empty() && requests.front().path == "/" && requests.front().method == "GET";
    }
    bool alertShows() { return pf::UIAlertView::frontAlert() != nullptr; }
    // A version in use for `days` with `uses` uses.
    void seed(double days, long uses) {
        // Stores the version the app itself reports, "1.0", so the next use adds to these counts
        // instead of starting them again. seed(10, 10) puts the first use 864000 seconds before
        // the clock's present time.
        auto d = defaults();
        d->setString("1.0", kRatingPromptCurrentVersion);
        d->setDouble(clock().now() - days * kDay, kRatingPromptFirstUseDate);
        d->setInteger(uses, kRatingPromptUseCount);
        d->synchronize();
    }
};

// Asks the rule directly, with no use counted and no alert shown, so each row of the table changes
// the verdict by its stored values alone.
TEST(RatingPromptTest, ConditionsAsATable) {
    struct Case {
        const char* name;
        double days;
        long uses;
        bool declined, rated;
        double reminderDaysAgo; // < 0: never asked
        // The count has to be above the number needed: with 2 needed, 2 events fail and 3 pass.
        // The -1 in the other rows lets a count of 0 through, so events play no part there.
        long events, eventsNeeded;
        bool met;
    } cases[] = {
        {"long and often enough", 7, 6, false, false, -1, 0, -1, true},
        {"a second short of 7 days", 7 - 1.0 / kDay, 6, false, false, -1, 0, -1, false},
        {"5 uses", 30, 5, false, false, -1, 0, -1, false},
        {"declined", 30, 20, true, false, -1, 0, -1, false},
        {"rated", 30, 20, false, true, -1, 0, -1, false},
        {"reminded half a day ago", 30, 20, false, false, 0.5, 0, -1, false},
        {"reminded a day ago", 30, 20, false, false, 1, 0, -1, true},
        {"events needed above 2, 2 counted", 30, 20, false, false, -1, 2, 2, false},
        {"events needed above 2, 3 counted", 30, 20, false, false, -1, 3, 2, true},
    };
    // The rows sit on both sides of each limit. 7 days are 604800 seconds and pass, while 7 - 1.0
    // / kDay days are 604799 and fail; 6 uses pass and 5 fail.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PromptScreen p;
        RatingPrompt::setSignificantEventsUntilPrompt(c.eventsNeeded);
        p.seed(c.days, c.uses);
        auto d = p.defaults();
        d->setBool(c.declined, kRatingPromptDeclinedToRate);
        d->setBool(c.rated, kRatingPromptRatedCurrentVersion);
        d->setInteger(c.events, kRatingPromptSignificantEventCount);
        // 0 stands for never asked. Half a day ago is 43200 seconds back and still blocks the
        // prompt; a whole day, 86400, no longer does.
        d->setDouble(c.reminderDaysAgo < 0 ? 0 : p.clock().now() - c.reminderDaysAgo * kDay,
                     kRatingPromptReminderRequestDate);
        EXPECT_EQ(RatingPrompt::sharedInstance()->ratingConditionsHaveBeenMet(), c.met);
    }
}

// Runs real uses over faked days instead of seeding the counts. At least 7 days and 6 uses are
// both needed, and the later of the two decides: daily launches reach day 7 at use 8, ten uses on
// day 0 wait for use 11, and a return on day 14 waits for use 6.
TEST(RatingPromptTest, FirstInstallPromptsAtTheFirstUseMeetingBothRules) {
    struct Case {
        const char* name;
        std::vector<double> useDays; // day of each use
        size_t promptAt;             // 1-based use that prompts
    } cases[] = {
        {"launched daily", {0, 1, 2, 3, 4, 5, 6, 7}, 8},
        {"ten uses on the first day", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7}, 11},
        {"back after a fortnight", {0, 14, 14, 14, 14, 14}, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PromptScreen p;
        const double start = p.clock().now();
        for (size_t i = 0; i < c.useDays.size(); ++i) {
            // Days are counted from the fixed start and not from the previous use, so equal
            // entries mean several uses at the same moment.
            p.clock().set(start + c.useDays[i] * kDay);
            p.use();
            // Checked after every use, so a prompt that comes too early fails as well as one that
            // never comes.
            EXPECT_EQ(p.alertShows(), i + 1 == c.promptAt) << "use " << i + 1;
        }
        EXPECT_EQ(p.defaults()->integerForKey(kRatingPromptUseCount), long(c.useDays.size()));
        // Later uses must not move the first date, or the 7 days would never be over.
        EXPECT_EQ(p.defaults()->doubleForKey(kRatingPromptFirstUseDate), start);
        EXPECT_EQ(p.log->take(), std::vector<std::string>{"display"});
        ASSERT_TRUE(p.alertShows());
        EXPECT_TRUE(p.probeAsked()) << "the probe asked the loopback host";
    }
}

// Follows each button through three stages: what is stored and reported at once, what is still
// there after reading the defaults from disk, and whether the alert returns a day later.
TEST(RatingPromptTest, EachButton) {
    struct Case {
        std::string button;
        bool declined, rated, reminded;
        std::vector<std::string> calls;
        bool promptsAgainNextDay;
    } cases[] = {
        {"No, Thanks", true, false, false, {"decline"}, false},
        {"Rate Kemmo", false, true, false, {"willPresent animated", "rate"}, false},
        {"Remind me later", false, false, true, {"remind"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        PromptScreen p;
        // Well past both limits, so the next use prompts and only the choice made here can hold
        // the prompt back afterwards.
        p.seed(10, 10);
        p.use();
        ASSERT_TRUE(p.alertShows());
        EXPECT_EQ(p.log->take(), std::vector<std::string>{"display"});
        auto alert = p.s.driver.alert();
        EXPECT_EQ(alert.alert->title(), "Rate Kemmo");
        EXPECT_EQ(alert.alert->message(), kMessage);
        // Index 0 is "No, Thanks", the button that declines; the other two follow as 1 and 2.
        EXPECT_EQ(alert.alert->cancelButtonIndex(), 0);
        EXPECT_EQ(alert.alert->buttonTitleAtIndex(1), "Rate Kemmo");
        EXPECT_EQ(alert.alert->buttonTitleAtIndex(2), "Remind me later");
        EXPECT_EQ(RatingPrompt::sharedInstance()->ratingAlert(), alert.alert);
        // Taken before the tap, as the clock is moved on below while the day of waiting counts
        // from the choice.
        const double choiceAt = p.clock().now();
        alert.tap(c.button);
        p.s.driver.drain();
        auto d = p.defaults();
        EXPECT_EQ(d->boolForKey(kRatingPromptDeclinedToRate), c.declined);
        EXPECT_EQ(d->boolForKey(kRatingPromptRatedCurrentVersion), c.rated);
        // The date is the clock's present time, which works because draining does not move the
        // fake clock. The other two buttons leave it at 0.
        EXPECT_EQ(d->doubleForKey(kRatingPromptReminderRequestDate), c.reminded ? p.clock().now() : 0);
        EXPECT_EQ(p.log->take(), c.calls);
        p.s.driver.advance(1);
        // Only the rating button opens a store view, so the result is not checked. The second
        // before lets it finish appearing and the second after lets it go away; the call it
        // reports is then dropped with take().
        p.s.driver.finishStoreView();
        p.s.driver.advance(1);
        p.log->take();
        // Saved on disk, not only in memory.
        pf::UserDefaults::resetStandard();
        EXPECT_EQ(p.defaults()->boolForKey(kRatingPromptDeclinedToRate), c.declined);
        // 86399 seconds after the choice the reminder still holds; one second later, below, it no
        // longer does. Declining and rating keep blocking at both times.
        p.clock().set(choiceAt + kDay - 1);
        p.use();
        EXPECT_FALSE(p.alertShows()) << "not within a day";
        p.clock().set(choiceAt + kDay);
        p.use();
        EXPECT_EQ(p.alertShows(), c.promptsAgainNextDay);
    }
}

TEST(RatingPromptTest, RatingPresentsTheStoreViewAndRestoresTheStatusBar) {
    PromptScreen p;
    auto& app = pf::UIApplication::sharedApplication();
    app.setStatusBarStyle(pf::UIStatusBarStyleBlackOpaque);
    // Without animation the store view comes and goes without the clock being moved, and the
    // delegate hears "still" instead of "animated".
    RatingPrompt::setUsesAnimation(false);
    RatingPrompt::setAppId("424242");
    RatingPrompt::rateApp();
    p.s.driver.drain();
    // The cast gives null both when nothing is presented and when it is some other controller, so
    // the assertion below covers the two.
    auto* store = dynamic_cast<pf::SKStoreProductViewController*>(p.root->presentedViewController());
    ASSERT_TRUE(store);
    EXPECT_EQ(store->productIdentifier(), "424242");
    EXPECT_TRUE(p.defaults()->boolForKey(kRatingPromptRatedCurrentVersion));
    EXPECT_TRUE(RatingPrompt::modalOpen());
    // The prompt remembers the bar's style from before the store view, while the bar itself
    // changes to light content. Closing puts the remembered style back and sets the memory to 0.
    EXPECT_EQ(RatingPrompt::statusBarStyle(), pf::UIStatusBarStyleBlackOpaque);
    EXPECT_EQ(app.statusBarStyle(), pf::UIStatusBarStyleLightContent);
    EXPECT_EQ(p.log->take(), std::vector<std::string>{"willPresent still"});

    ASSERT_TRUE(p.s.driver.finishStoreView());
    EXPECT_EQ(p.root->presentedViewController(), nullptr);
    EXPECT_FALSE(RatingPrompt::modalOpen());
    EXPECT_EQ(app.statusBarStyle(), pf::UIStatusBarStyleBlackOpaque);
    EXPECT_EQ(RatingPrompt::statusBarStyle(), 0);
    EXPECT_EQ(p.log->take(), std::vector<std::string>{"didDismiss still"});
    RatingPrompt::closeModal(); // nothing open: nothing happens
    EXPECT_EQ(app.statusBarStyle(), pf::UIStatusBarStyleBlackOpaque);
}

TEST(RatingPromptTest, TheStoreViewGoesOnTheTopMostControllerOfANormalWindow) {
    PromptScreen p;
    auto sheet = pf::UIViewController::create();
    p.root->presentViewController(sheet, false);
    p.s.driver.drain();
    // The sheet covers the root, so the search has to go on through presented controllers and may
    // not stop at the window's own.
    EXPECT_EQ(RatingPrompt::getRootViewController(), sheet.get());
    RatingPrompt::rateApp();
    p.s.driver.drain();
    EXPECT_TRUE(dynamic_cast<pf::SKStoreProductViewController*>(sheet->presentedViewController()));
    // Animation is left on in this test, so time has to pass after presenting and again after
    // finishing before the controllers are in their final state.
    p.s.driver.advance(1); // the presentation's animation ends
    EXPECT_TRUE(RatingPrompt::modalOpen());
    ASSERT_TRUE(p.s.driver.finishStoreView());
    p.s.driver.advance(1);
    EXPECT_EQ(sheet->presentedViewController(), nullptr);
}

TEST(RatingPromptTest, AWindowWithoutAControllerGetsNoStoreViewButTheChoiceIsKept) {
    PromptScreen bare;
    // PromptScreen still owns the controller; only the window lets go of it, so there is nothing
    // left to present on.
    bare.s.window->setRootViewController(nullptr);
    bare.s.driver.drain();
    EXPECT_EQ(RatingPrompt::getRootViewController(), nullptr);
    RatingPrompt::rateApp();
    bare.s.driver.drain();
    // The choice is stored even though no store view could open, so the user is not asked again
    // for this version.
    EXPECT_TRUE(bare.defaults()->boolForKey(kRatingPromptRatedCurrentVersion));
    EXPECT_FALSE(RatingPrompt::modalOpen());
}

// showPrompt works with no seeded uses or days at all, which the fresh install shows. An earlier
// decline or rating and the network flags still stop it.
TEST(RatingPromptTest, ShowPromptSkipsTheCountsButNotTheChoices) {
    struct Case {
        const char* name;
        bool declined, rated;
        pf::ReachabilityFlags flags;
        bool shows;
    } cases[] = {
        {"fresh install", false, false, pf::kReachabilityFlagsReachable, true},
        {"declined", true, false, pf::kReachabilityFlagsReachable, false},
        {"rated", false, true, pf::kReachabilityFlagsReachable, false},
        {"unreachable", false, false, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PromptScreen p;
        p.network->setFlags(c.flags);
        p.defaults()->setBool(c.declined, kRatingPromptDeclinedToRate);
        p.defaults()->setBool(c.rated, kRatingPromptRatedCurrentVersion);
        RatingPrompt::showPrompt();
        p.s.driver.drain();
        EXPECT_EQ(p.alertShows(), c.shows);
    }
}

// Two things pick the way to the store. System 5.1 goes to the address even with the setting off,
// while 6.1 and 7.0 do so only with it on and otherwise present the store view. The form of the
// address changes with 7.0.
TEST(RatingPromptTest, StoreURLsByProfileAndSetting) {
    struct Case {
        const char* system;
        bool openInAppStore;
        std::string url; // empty: the store view
    } cases[] = {
        {"7.0", false, ""},
        {"7.0", true, "itms-apps://store.example.test/en/app/id1000000001"},
        {"6.1", true,
         "itms-apps://store.example.test/WebObjects/MZStore.woa/wa/viewContentsUserReviews"
         "?type=Purple+Software&id=1000000001"},
        {"6.1", false, ""},
        {"5.1", false,
         "itms-apps://store.example.test/WebObjects/MZStore.woa/wa/viewContentsUserReviews"
         "?type=Purple+Software&id=1000000001"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.system) + (c.openInAppStore ? " in the store app" : ""));
        PromptScreen p(c.system);
        std::vector<std::string> opened;
        // Stands in for the store app and writes down each address opened, so nothing leaves the
        // test.
        pf::OtherApps::registerApp("itms-apps", [&](const std::string& url) { opened.push_back(url); });
        RatingPrompt::setOpenInAppStore(c.openInAppStore);
        RatingPrompt::setAppId("777"); // feeds only the store view
        RatingPrompt::rateApp();
        p.s.driver.drain();
        const bool storeView = dynamic_cast<pf::SKStoreProductViewController*>(p.root->presentedViewController());
        // Exactly one of the two ways may be taken: either a store view and no opened address, or
        // that one address and no store view.
        EXPECT_EQ(storeView, c.url.empty());
        EXPECT_EQ(opened, c.url.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.url});
        p.s.driver.finishStoreView();
    }
}

// Covers flags that can be read, flags that can't, and combinations. Being reachable is not enough
// when a connection is still required, while the transient flag by itself is.
TEST(RatingPromptTest, NoPromptWhileTheFlagsSayUnreachable) {
    struct Case {
        const char* name;
        std::optional<pf::ReachabilityFlags> flags; // nothing: unreadable
        bool prompts;
    } cases[] = {
        {"reachable", pf::kReachabilityFlagsReachable, true},
        {"not reachable", 0, false},
        {"unreadable", std::nullopt, false},
        {"a connection is required", pf::kReachabilityFlagsReachable | pf::kReachabilityFlagsConnectionRequired, false},
        {"transient", pf::kReachabilityFlagsTransientConnection, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PromptScreen p;
        if (c.flags) {
            p.network->setFlags(*c.flags);
        } else {
            // Differs from flags of 0: here asking for the flags fails altogether, and that has to
            // count as unreachable.
            p.network->setUnreadable(true);
        }
        p.seed(10, 10);
        p.use();
        EXPECT_EQ(p.alertShows(), c.prompts);
        // The 10 seeded uses plus this one. The network decides only about the alert, so uses made
        // offline still bring the prompt nearer.
        EXPECT_EQ(p.defaults()->integerForKey(kRatingPromptUseCount), 11) << "the use is counted all the same";
    }
}

TEST(RatingPromptTest, ResigningActiveDismissesTheAlertWithoutAChoice) {
    PromptScreen p;
    auto& app = pf::UIApplication::sharedApplication();
    // Launches the application first, so that the later moves to the background and back start
    // from a running state.
    app.launch();
    p.seed(10, 10);
    p.use();
    ASSERT_TRUE(p.alertShows());
    p.log->take();
    app.enterBackground();
    p.s.driver.drain();
    EXPECT_FALSE(p.alertShows());
    // The prompt still holds the alert object after closing it, so it is asked whether it is
    // visible and not whether it exists.
    EXPECT_FALSE(RatingPrompt::sharedInstance()->ratingAlert()->isVisible());
    EXPECT_TRUE(p.log->take().empty());
    auto d = p.defaults();
    EXPECT_FALSE(d->boolForKey(kRatingPromptDeclinedToRate));
    EXPECT_FALSE(d->boolForKey(kRatingPromptRatedCurrentVersion));
    EXPECT_EQ(d->doubleForKey(kRatingPromptReminderRequestDate), 0);
    app.enterForeground();
    // The entry to the foreground is reported by the test itself, as an app would do it. It counts
    // as a use, and as no choice was stored, the conditions still hold.
    RatingPrompt::appEnteredForeground(true);
    p.settle();
    EXPECT_TRUE(p.alertShows()) << "asked again at the next use";
}

// "No, Thanks" declines for good, so Escape does not take it: the alert closes without a choice and asks again at
// the next use.
TEST(RatingPromptTest, EscapeClosesTheAlertWithoutAChoice) {
    PromptScreen p;
    p.seed(10, 10);
    p.use();
    ASSERT_TRUE(p.alertShows());
    p.log->take();
    // True means that the alert took the key.
    EXPECT_TRUE(p.s.driver.pressEscape());
    EXPECT_FALSE(p.alertShows());
    EXPECT_TRUE(p.log->take().empty());
    auto d = p.defaults();
    EXPECT_FALSE(d->boolForKey(kRatingPromptDeclinedToRate));
    EXPECT_FALSE(d->boolForKey(kRatingPromptRatedCurrentVersion));
    EXPECT_EQ(d->doubleForKey(kRatingPromptReminderRequestDate), 0);
    // The seeded counts are still there and no reminder date was stored, so no day of waiting
    // applies and the very next use asks again.
    p.use();
    EXPECT_TRUE(p.alertShows()) << "asked again at the next use";
}

TEST(RatingPromptTest, VersionChangeRestartsTheCounts) {
    PromptScreen p;
    auto d = p.defaults();
    // Writes a full set of values under another version, with both choices made and a reminder
    // stored. It runs before each case, because the first case has already replaced everything it
    // wrote.
    auto old = [&] {
        d->setString("0.9", kRatingPromptCurrentVersion);
        d->setDouble(1000, kRatingPromptFirstUseDate);
        d->setInteger(9, kRatingPromptUseCount);
        d->setInteger(4, kRatingPromptSignificantEventCount);
        d->setBool(true, kRatingPromptRatedCurrentVersion);
        d->setBool(true, kRatingPromptDeclinedToRate);
        d->setDouble(2000, kRatingPromptReminderRequestDate);
    };
    struct Case {
        const char* name;
        bool event;
        // Only a use sets the first date. An event under a new version clears it to 0 and leaves
        // the uses at 0, with the event itself counted as 1.
        double firstUse;
        long uses, events;
    } cases[] = {
        {"a use", false, p.clock().now(), 1, 0},
        {"a significant event", true, 0, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        old();
        if (c.event) {
            RatingPrompt::userDidSignificantEvent(true);
        } else {
            RatingPrompt::appLaunched(true);
        }
        p.settle();
        EXPECT_EQ(d->stringForKey(kRatingPromptCurrentVersion)->utf8(), "1.0");
        EXPECT_EQ(d->doubleForKey(kRatingPromptFirstUseDate), c.firstUse);
        EXPECT_EQ(d->integerForKey(kRatingPromptUseCount), c.uses);
        EXPECT_EQ(d->integerForKey(kRatingPromptSignificantEventCount), c.events);
        EXPECT_FALSE(d->boolForKey(kRatingPromptRatedCurrentVersion));
        EXPECT_FALSE(d->boolForKey(kRatingPromptDeclinedToRate));
        EXPECT_EQ(d->doubleForKey(kRatingPromptReminderRequestDate), 0);
        // The old 9 uses and early first date would meet the limits; after the restart neither is
        // reached.
        EXPECT_FALSE(p.alertShows());
    }
}

TEST(RatingPromptTest, KeysOfWrongTypesReadAsTheDefaults) {
    PromptScreen p;
    auto d = p.defaults();
    auto list = pf::Array::create({pf::String::create("x")});
    auto dict = pf::Dictionary::create({{"a", pf::String::create("b")}});
    // Each key gets an object of a kind it never holds in normal use. Reading must fall back to
    // the default for the type and not fail, or damaged defaults would stop the app at launch.
    d->setObject(list, kRatingPromptCurrentVersion);
    d->setObject(dict, kRatingPromptFirstUseDate);
    d->setObject(list, kRatingPromptUseCount);
    d->setObject(pf::Data::create(std::string_view("\x01")), kRatingPromptSignificantEventCount);
    d->setObject(list, kRatingPromptDeclinedToRate);
    d->setObject(dict, kRatingPromptRatedCurrentVersion);
    d->setObject(list, kRatingPromptReminderRequestDate);
    auto prompt = RatingPrompt::sharedInstance();
    EXPECT_FALSE(prompt->userHasDeclinedToRate());
    EXPECT_FALSE(prompt->userHasRatedCurrentVersion());
    // The list stored as the version reads as no version, so this use stores one and starts
    // counting: the first date is now and the uses are 1.
    p.use();
    EXPECT_EQ(d->stringForKey(kRatingPromptCurrentVersion)->utf8(), "1.0") << "a missing version is stored";
    EXPECT_EQ(d->doubleForKey(kRatingPromptFirstUseDate), p.clock().now());
    EXPECT_EQ(d->integerForKey(kRatingPromptUseCount), 1);
    EXPECT_FALSE(p.alertShows());
}

TEST(RatingPromptTest, ALaunchAndAForegroundEntryBackToBackCountTwoUses) {
    PromptScreen p;
    // Nothing settles inside the loop, so 40 jobs may pile up in the background. If two of them
    // read the same old count, an addition would be lost and the total would stay below 20 * 2 =
    // 40.
    for (int i = 0; i < 20; ++i) {
        RatingPrompt::appLaunched(false);
        RatingPrompt::appEnteredForeground(false);
    }
    p.settle();
    EXPECT_EQ(p.defaults()->integerForKey(kRatingPromptUseCount), 40);
    // Drops the copy in memory, so the next read has to come from the file.
    pf::UserDefaults::resetStandard();
    EXPECT_EQ(p.defaults()->integerForKey(kRatingPromptUseCount), 40) << "written to disk";
}

TEST(RatingPromptTest, TextsComeFromTheTableOfTheBundleLookedUp) {
    // A plain screen is enough, since the alert is shown directly, without conditions, counts or
    // network. The shared prompt and main bundle are therefore reset by hand here.
    WidgetScreen s;
    // A main bundle of its own: its Info dictionary, a table of its own, and maybe a "RatingPrompt.bundle".
    const std::string dir = s.home.file("resources");
    std::filesystem::create_directories(dir);
    std::filesystem::copy_file(std::string(KM_SOURCE_DIR) + "/resources/Info.plist", dir + "/Info.plist");
    // Writes a table with just one key, so the other texts have to fall back. The stream is a
    // temporary and closes at the end of the statement, so the file is complete before it is read.
    auto table = [](const std::string& path, const std::string& rate) {
        std::ofstream(path) << "<plist><dict><key>Rate %@</key><string>" << rate << "</string></dict></plist>";
    };
    table(dir + "/RatingPromptLocalizable.strings", "Main: rate %@");
    ::setenv("KM_RESOURCES_DIR", dir.c_str(), 1);
    struct Case {
        const char* name;
        bool ownBundle, alwaysMain;
        std::string title;
    } cases[] = {
        {"no RatingPrompt.bundle", false, false, "Main: rate Kemmo"},
        {"the RatingPrompt.bundle", true, false, "Own: rate Kemmo"},
        {"the main bundle asked for", true, true, "Main: rate Kemmo"},
    };
    // The order of the cases matters: the first needs the inner bundle to be absent, and the
    // second creates it for itself and the third.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The main bundle is forgotten before each case, so the next lookup uses the directory set
        // above and what it holds by then.
        pf::Bundle::resetMain();
        RatingPrompt::reset();
        if (c.ownBundle) {
            std::filesystem::create_directories(dir + "/RatingPrompt.bundle");
            table(dir + "/RatingPrompt.bundle/RatingPromptLocalizable.strings", "Own: rate %@");
        }
        RatingPrompt::setAlwaysUseMainBundle(c.alwaysMain);
        RatingPrompt::sharedInstance()->showRatingAlert();
        auto alert = s.driver.alert();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert.alert->title(), c.title);
        EXPECT_EQ(alert.alert->buttonTitleAtIndex(0), "No, Thanks") << "missing from the table: the key";
        EXPECT_EQ(alert.alert->message(), kMessage);
        // -1 is no button's index, so nothing is chosen or stored. The alert has to be gone before
        // the next case, or the driver could find this one instead of the new one.
        alert.alert->dismissWithClickedButtonIndex(-1, false);
        s.driver.drain();
    }
    ::unsetenv("KM_RESOURCES_DIR");
    // Done after the variable is removed, so that later tests find the usual main bundle again.
    pf::Bundle::resetMain();
    RatingPrompt::reset();
}

TEST(RatingPromptTest, Screen) {
    PromptScreen p;
    // A title behind the alert, so the picture also shows how the screen under it looks while the
    // alert is up.
    auto title = pf::UIView::create<pf::UILabel>(pf::CGRectMake(0, 40, 320, 30));
    title->setText("Kemmo");
    title->setFont(gBoldFont19);
    title->setTextAlignment(pf::UITextAlignmentCenter);
    p.s.window->addSubview(title);
    p.seed(10, 10);
    p.use();
    ASSERT_TRUE(p.alertShows());
    // The text description is compared as well as the picture, so a failure can tell a change of
    // structure from one of drawing alone.
    KM_EXPECT_TEXT_GOLDEN(widgetGoldens(), "rating-alert", p.s.driver.describe());
    KM_EXPECT_GOLDEN(widgetGoldens(), "rating-alert@2", pf::Renderer::render(2));
    p.s.driver.screenshot("rating-alert", 2);
}

} // namespace
