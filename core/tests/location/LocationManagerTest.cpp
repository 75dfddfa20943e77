/*
 * Runs ZRLocationManager on a simulated location provider and a clock that the test moves forward.
 * A request is answered inside the call when the last fix is recent or location is not permitted;
 * otherwise it starts the device and waits for a new fix or for the ten-second limit, which falls
 * back on the last fix. A delivered fix also goes to the server as command 15 and arms a timer for
 * the next update. Injected fixes and failures take effect once the main queue has run, so the
 * tests advance or drain it before they check.
 */
#include "core/location/ZRLocationManager.h"
#include "core/services/ZRCoreServices.h"
#include "core/tests/commands/CommandTestKit.h"
#include "platform/base/Clock.h"
#include "platform/foundation/Bundle.h"
#include "platform/testing/TestLocationProvider.h"

#include <optional>

namespace {

// Stands in for the alert on screen: an alert with a handler stays open until dismissAll, so a
// test can make requests while it is still showing.
struct DismissableAlert : ZRAlertInterface {
    std::vector<std::string> titles;
    std::vector<DismissHandler> open;
    void showAlert(const std::string& title, const std::string&, const std::string&) override {
        titles.push_back(title);
    }
    void showAlertWithDismissHandler(const std::string& title, const std::string&, const std::string&,
                                     DismissHandler onDismiss) override {
        titles.push_back(title);
        open.push_back(std::move(onDismiss));
    }
    void dismissAll() {
        // The handlers are moved out first, so one that shows a new alert adds to a fresh list and
        // not to the one being walked. A moved-from vector has no promised content, hence the
        // clear.
        auto handlers = std::move(open);
        open.clear();
        for (auto& h : handlers)
            h(0);
    }
};

// What a handler was given, once.
struct Answer {
    int calls = 0;
    std::optional<ZRCoordinate> coordinate;
    // The handler points back at this Answer, so the Answer has to outlive the request. Destroying
    // the manager counts too, since that answers what is still pending.
    ZRPositionSource::CompletionHandler handler() {
        return [this](ZRCoordinate c) {
            ++calls;
            coordinate = c;
        };
    }
    // Also false before any answer has come, so the tests check calls next to it.
    bool valid() const { return coordinate && coordinate->isValid(); }
};

class LocationManagerTest : public ConnectedCentreTest {
protected:
    void SetUp() override {
        ConnectedCentreTest::SetUp();
        ZRCoreServices::setAlertPresenter(alert);
        // Has to be in place before a test creates its manager, which reads the last location and
        // starts updating at once.
        provider = pf::TestLocationProvider::install();
        signIn();
        // Sign-in frames are dropped and later commands are all accepted, so the counts start from
        // zero.
        server.clearFrames();
        server.setResponder([](const pf::FakeAppServer::Frame&) { return std::optional<std::string>(envelope(0)); });
    }
    void TearDown() override {
        // The manager goes first, while the provider its location manager works with is still
        // installed.
        manager.reset();
        pf::TestLocationProvider::uninstall();
        ConnectedCentreTest::TearDown();
    }
    // Lets outstanding work finish, then gives the total since SetUp, not the number since the
    // last call.
    std::size_t reports() {
        settle();
        return server.frames(15).size();
    }
    // A manager whose last fix is `age` seconds old, resting (its start-up update answered).
    void managerWithFixOfAge(double age) {
        // Set before the manager exists, so it knows a fix without one having been delivered, and
        // therefore without a report.
        provider->setLastLocation(31.5, 121.25, age);
        manager = ZRLocationManager::create();
        EXPECT_TRUE(manager->locationManager()->isUpdatingLocation()); // started at once
        manager->locationManager()->stopUpdatingLocation();
        // Baseline for later checks: a start count equal to this means the device was not woken
        // again.
        starts = provider->startCount();
    }

    std::shared_ptr<DismissableAlert> alert = std::make_shared<DismissableAlert>();
    std::shared_ptr<pf::TestLocationProvider> provider;
    std::shared_ptr<ZRLocationManager> manager;
    int starts = 0;
};

} // namespace

TEST_F(LocationManagerTest, ARecentFixIsReusedWithoutWakingTheDevice) {
    managerWithFixOfAge(30);
    EXPECT_DOUBLE_EQ(manager->latestLocation().latitude, 31.5);
    // The test clock counts from the 2001 reference date and latestUpdateTime from 1970; the
    // constant bridges the two.
    EXPECT_DOUBLE_EQ(manager->latestUpdateTime(), driver.now() - 30 + pf::kTimeIntervalBetween1970AndReferenceDate);
    Answer a, b;
    manager->requestWithCompletionHandler(a.handler());
    manager->requestWithCompletionHandler(b.handler());
    // No time has passed and no queue was run, so both handlers were called inside the request
    // itself.
    EXPECT_EQ(a.calls, 1);
    EXPECT_EQ(b.calls, 1);
    EXPECT_TRUE(a.valid());
    EXPECT_DOUBLE_EQ(b.coordinate->longitude, 121.25);
    EXPECT_EQ(provider->startCount(), starts);
    EXPECT_FALSE(manager->locationManager()->isUpdatingLocation());
    EXPECT_EQ(reports(), 0u);
}

TEST_F(LocationManagerTest, OneFixAnswersEveryPendingRequestSendsOneReportAndArmsOneTimer) {
    // At 120 seconds the fix is too old to be given at once, unlike the 30 seconds above, so both
    // requests have to wait.
    managerWithFixOfAge(120);
    Answer a, b;
    manager->requestWithCompletionHandler(a.handler());
    manager->requestWithCompletionHandler(b.handler());
    EXPECT_EQ(a.calls + b.calls, 0);
    EXPECT_EQ(manager->pendingCount(), 2u);
    EXPECT_TRUE(manager->locationManager()->isUpdatingLocation());
    provider->injectFixAfter(3, 40.0, 116.5);
    driver.advance(3);
    EXPECT_EQ(a.calls, 1);
    EXPECT_EQ(b.calls, 1);
    EXPECT_DOUBLE_EQ(a.coordinate->latitude, 40.0);
    EXPECT_DOUBLE_EQ(b.coordinate->longitude, 116.5);
    EXPECT_FALSE(manager->locationManager()->isUpdatingLocation());
    EXPECT_TRUE(manager->hasRefreshTimer());
    // One report for the fix, not one for each of the two requests it answered.
    ASSERT_EQ(reports(), 1u);
    auto body = bodies(15).at(0);
    EXPECT_FLOAT_EQ(static_cast<float>(body->doubleForKey("latitude")), 40.0f);
    // The 10-second checks find nothing left to answer.
    driver.advance(10);
    EXPECT_EQ(a.calls, 1);
    EXPECT_EQ(b.calls, 1);
    // 600 seconds later the device wakes again; its fix is reported too.
    const int before = provider->startCount();
    // Together with the 10 seconds above this makes 599 seconds since the fix, just short of the
    // timer; the next 2 seconds carry it past 600.
    driver.advance(589);
    EXPECT_EQ(provider->startCount(), before);
    driver.advance(2);
    EXPECT_EQ(provider->startCount(), before + 1);
    provider->injectFix(40.5, 116.5);
    driver.drainMain();
    EXPECT_EQ(reports(), 2u);
}

TEST_F(LocationManagerTest, WithoutAFixTheAnswerComesAfterTenSeconds) {
    struct Case {
        double age;
        bool valid;
    };
    // When the answer comes, ten seconds after the request, these fixes are about 310, 599 and 605
    // seconds old, and the last is too old to be given. Age is thus judged at the answer: 595
    // seconds at the time of asking is already too much.
    for (const Case c : {Case{300, true}, Case{589, true}, Case{595, false}}) {
        SCOPED_TRACE(c.age);
        managerWithFixOfAge(c.age);
        Answer a;
        manager->requestWithCompletionHandler(a.handler());
        // The two steps, 9.5 and 1, enclose the ten-second limit from both sides.
        driver.advance(9.5);
        EXPECT_EQ(a.calls, 0);
        driver.advance(1);
        EXPECT_EQ(a.calls, 1);
        EXPECT_EQ(a.valid(), c.valid);
        if (c.valid) {
            EXPECT_DOUBLE_EQ(a.coordinate->latitude, 31.5);
        }
        EXPECT_EQ(manager->pendingCount(), 0u);
        // The next round needs a new manager that starts from its own last location.
        manager.reset();
    }
    // With no fix ever, the invalid coordinate.
    manager = ZRLocationManager::create();
    Answer none;
    manager->requestWithCompletionHandler(none.handler());
    driver.advance(10);
    EXPECT_EQ(none.calls, 1);
    EXPECT_FALSE(none.valid());
    // No fix was delivered in any round, and giving out an old one sends no report.
    EXPECT_EQ(reports(), 0u);
}

TEST_F(LocationManagerTest, NoServiceOrPermissionAnswersAtOnceAndDenialShowsOneAlertAtATime) {
    managerWithFixOfAge(120);
    struct Case {
        const char* name;
        bool enabled;
        pf::CLAuthorizationStatus status;
        std::size_t alerts;
    };
    // The alert count is for two requests, so 1 for denied means that the second added none while
    // the first alert was open. The first case has permission, so the switched-off service alone
    // decides it. Denied has to stay last: the checks after the loop use its status and its open
    // alert.
    const Case cases[] = {
        {"services off", false, pf::kCLAuthorizationStatusAuthorized, 0},
        {"not determined", true, pf::kCLAuthorizationStatusNotDetermined, 0},
        {"restricted", true, pf::kCLAuthorizationStatusRestricted, 0},
        {"denied", true, pf::kCLAuthorizationStatusDenied, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        alert->titles.clear();
        provider->setLocationServicesEnabled(c.enabled);
        provider->setAuthorizationStatus(c.status);
        Answer a, b;
        manager->requestWithCompletionHandler(a.handler());
        manager->requestWithCompletionHandler(b.handler());
        EXPECT_EQ(a.calls, 1);
        // The answer is the invalid coordinate even though a fix 120 seconds old is known.
        EXPECT_FALSE(a.valid());
        EXPECT_EQ(b.calls, 1);
        EXPECT_EQ(alert->titles.size(), c.alerts);
        EXPECT_EQ(provider->startCount(), starts);
    }
    EXPECT_EQ(alert->titles[0], pf::localizedString("LOCATION_DISABLED"));
    alert->dismissAll();
    EXPECT_FALSE(manager->isAlertShown());
    // Once the alert is dismissed, the next refused request shows it again, even one without a
    // handler.
    manager->requestWithCompletionHandler(nullptr);
    EXPECT_EQ(alert->titles.size(), 2u);
    EXPECT_TRUE(manager->isAlertShown());
    driver.drainMain();
}

TEST_F(LocationManagerTest, ARequestWithoutHandlerStillStartsAnUpdateAndFailuresPauseRefreshing) {
    managerWithFixOfAge(120);
    manager->requestWithCompletionHandler(nullptr);
    EXPECT_EQ(provider->startCount(), starts + 1);
    provider->injectFix(1, 2);
    driver.drainMain();
    EXPECT_EQ(reports(), 1u);
    EXPECT_TRUE(manager->hasRefreshTimer());

    // A request while resting cancels the timer; a failure stops the updates and arms none.
    driver.advance(61);
    Answer a;
    manager->requestWithCompletionHandler(a.handler());
    EXPECT_FALSE(manager->hasRefreshTimer());
    EXPECT_TRUE(manager->locationManager()->isUpdatingLocation());
    provider->injectFailure();
    driver.drainMain();
    EXPECT_FALSE(manager->locationManager()->isUpdatingLocation());
    EXPECT_FALSE(manager->hasRefreshTimer());
    // The failure does not lose the request: it still gets one answer, taken from the earlier fix
    // at latitude 1.
    driver.advance(10);
    EXPECT_EQ(a.calls, 1);
    EXPECT_DOUBLE_EQ(a.coordinate->latitude, 1); // 61 seconds old when asked
    EXPECT_EQ(reports(), 1u);
}

TEST_F(LocationManagerTest, DestroyingTheManagerAnswersItsPendingRequests) {
    managerWithFixOfAge(120);
    Answer a;
    manager->requestWithCompletionHandler(a.handler());
    manager.reset();
    // Called during destruction, with the last known fix, although that was too old to be given
    // when the request was made.
    EXPECT_EQ(a.calls, 1);
    EXPECT_DOUBLE_EQ(a.coordinate->latitude, 31.5);
    // Passing the ten-second mark shows that no check left behind answers a second time.
    driver.advance(10);
    EXPECT_EQ(a.calls, 1);
}
