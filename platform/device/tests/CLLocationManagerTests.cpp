/*
 * Drives CLLocationManager through a test provider and a run loop whose clock the test advances by
 * hand, then compares the delegate calls that arrive. Injected fixes, failures and status changes
 * reach the recorder when the driver drains or advances the main loop, so expectations about calls
 * come after such a step. The fixture installs the provider for each test and uninstalls it
 * afterwards. The last test works without it and feeds the built-in simulated position through
 * KM_INFO_ environment variables, which take effect after Bundle::resetMain().
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/base/Thread.h"
#include "platform/device/CLLocationManager.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Error.h"
#include "platform/testing/RunLoopDriver.h"
#include "platform/testing/TestLocationProvider.h"

namespace {

using namespace pf;

// Writes each delegate call down as a short text in arrival order. Failures and status changes go
// to calls alone, so fixes and onMain share indexes with each other but not necessarily with
// calls.
struct Recorder : CLLocationManagerDelegate {
    // Chooses which location callback the manager uses: the list form when true, the older to-from
    // form when false. Tests may flip it while updates run.
    bool modern = false;
    std::vector<std::string> calls;
    std::vector<std::shared_ptr<CLLocation>> fixes;
    std::vector<bool> onMain;
    bool answersDidUpdateLocations() const override { return modern; }
    void locationManagerDidUpdateLocations(const std::shared_ptr<CLLocationManager>&,
                                           const std::vector<std::shared_ptr<CLLocation>>& locations) override {
        calls.push_back("locations");
        // Keeps just the last location of a batch, so the size of fixes counts callbacks, not
        // locations.
        fixes.push_back(locations.back());
        onMain.push_back(Thread::isMainThread());
    }
    void locationManagerDidUpdateToLocationFromLocation(const std::shared_ptr<CLLocationManager>&,
                                                        const std::shared_ptr<CLLocation>& location,
                                                        const std::shared_ptr<CLLocation>& previous) override {
        // The text tells whether a previous location was passed, which separates a first fix from
        // a later one.
        calls.push_back(previous ? "to-from" : "to");
        fixes.push_back(location);
        onMain.push_back(Thread::isMainThread());
    }
    void locationManagerDidFailWithError(const std::shared_ptr<CLLocationManager>&,
                                         const std::shared_ptr<Error>& error) override {
        calls.push_back("fail " + std::to_string(error->code()));
    }
    void locationManagerDidChangeAuthorizationStatus(const std::shared_ptr<CLLocationManager>&,
                                                     CLAuthorizationStatus status) override {
        // The status is written as its number, so denied reads "status 2".
        calls.push_back("status " + std::to_string(status));
    }
};

class LocationServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The provider is in place before the manager is created, so the manager never exists
        // alongside another provider in these tests.
        provider = TestLocationProvider::install();
        manager = CLLocationManager::create();
        manager->setDelegate(recorder);
    }
    void TearDown() override { TestLocationProvider::uninstall(); }
    // Declared first, so it is built before the provider and the manager and destroyed after them.
    RunLoopDriver driver;
    std::shared_ptr<TestLocationProvider> provider;
    std::shared_ptr<CLLocationManager> manager;
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
};

} // namespace

TEST(LocationCoordinateTest, Validity) {
    struct Case {
        double latitude, longitude;
        bool valid;
    };
    // The limits themselves are valid; half a degree beyond either one is not. The last case has a
    // valid longitude, so its latitude alone must fail it.
    const Case cases[] = {{0, 0, true},     {90, 180, true},    {-90, -180, true},
                          {90.5, 0, false}, {0, -180.5, false}, {-180, -180, false}};
    for (const auto& c : cases)
        EXPECT_EQ(CLLocationCoordinate2DIsValid(CLLocationCoordinate2DMake(c.latitude, c.longitude)), c.valid)
            << c.latitude << "," << c.longitude;
    EXPECT_FALSE(CLLocationCoordinate2DIsValid(kCLLocationCoordinate2DInvalid));
}

TEST_F(LocationServiceTest, FixesReachUpdatingManagersOnTheMainRunLoopStampedByThePlatformClock) {
    provider->injectFix(1, 2);
    driver.drainMain();
    EXPECT_TRUE(recorder->calls.empty()); // not updating
    ASSERT_TRUE(manager->location());     // the service keeps it all the same
    manager->startUpdatingLocation();
    EXPECT_EQ(provider->startCount(), 1);
    provider->injectFixAfter(5, 3, 4);
    // The fix is due at 5 seconds: 4 pass without a call, and one more brings it.
    driver.advance(4);
    EXPECT_TRUE(recorder->calls.empty());
    driver.advance(1);
    // It is "to-from" and not "to" because the fix at 1, 2, kept before updating began, serves as
    // the previous location.
    ASSERT_EQ(recorder->calls, std::vector<std::string>{"to-from"});
    EXPECT_TRUE(recorder->onMain[0]);
    EXPECT_DOUBLE_EQ(recorder->fixes[0]->coordinate().latitude, 3);
    // The clock has not moved since delivery, so the timestamp must equal the driver's present
    // time exactly.
    EXPECT_DOUBLE_EQ(recorder->fixes[0]->timestamp()->timeIntervalSinceReferenceDate(), driver.now());
    EXPECT_EQ(manager->location(), recorder->fixes[0]);
    recorder->modern = true;
    provider->injectFix(5, 6);
    provider->injectFix(7, 8, -1); // an invalid fix
    driver.drainMain();
    // Two fixes were injected but one call is added: the one with accuracy -1 is dropped. The list
    // form appears because modern is now true.
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"to-from", "locations"}));
    manager->stopUpdatingLocation();
    EXPECT_EQ(provider->stopCount(), 1);
    provider->injectFix(9, 9);
    driver.drainMain();
    // The count is still 2, so the fix injected after stopping reached nobody.
    EXPECT_EQ(recorder->calls.size(), 2u);
}

TEST_F(LocationServiceTest, DistanceFilterServiceSwitchPermissionAndFailures) {
    manager->setDistanceFilter(1000);
    manager->setDesiredAccuracy(kCLLocationAccuracyNearestTenMeters);
    EXPECT_EQ(manager->desiredAccuracy(), kCLLocationAccuracyNearestTenMeters);
    manager->startUpdatingLocation();
    provider->injectFix(30, 120);
    provider->injectFix(30.001, 120); // about 111 m away: filtered
    provider->injectFix(30.02, 120);  // about 2.2 km away
    driver.drainMain();
    // The first fix passes with nothing to compare to. The second is within the 1000 m filter, and
    // the third is beyond it from the first, which leaves two.
    EXPECT_EQ(recorder->fixes.size(), 2u);

    provider->setLocationServicesEnabledAfter(1, false);
    driver.advance(1);
    EXPECT_FALSE(CLLocationManager::locationServicesEnabled());
    // The manager is still updating here, so the service switch alone keeps this fix back.
    provider->injectFix(31, 120);
    driver.drainMain();
    EXPECT_EQ(recorder->fixes.size(), 2u);
    provider->setLocationServicesEnabled(true);

    // Drops the location calls made so far, so the comparison at the end covers failures and
    // status changes alone.
    recorder->calls.clear();
    provider->injectFailure();
    provider->setAuthorizationStatusAfter(5, kCLAuthorizationStatusDenied);
    // The change is due after 5 seconds: at 4.5 the old status must still hold, and the next 0.5
    // completes the wait.
    driver.advance(4.5);
    EXPECT_EQ(CLLocationManager::authorizationStatus(), kCLAuthorizationStatusAuthorized);
    driver.advance(0.5);
    EXPECT_EQ(CLLocationManager::authorizationStatus(), kCLAuthorizationStatusDenied);
    provider->injectFix(32, 120);
    manager->stopUpdatingLocation();
    manager->startUpdatingLocation(); // refused
    driver.drainMain();
    // In order: the injected failure, the move to denied, and the error for the refused start. No
    // location entry appears, so the fix at latitude 32 was not delivered.
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"fail 0", "status 2", "fail 1"}));
    EXPECT_FALSE(manager->isUpdatingLocation());
}

TEST(SimulatedLocationTest, ThePositionAndStatusOfTheInfoKeys) {
    RunLoopDriver driver;
    // Removes any test provider, so that the position comes from the Info keys.
    TestLocationProvider::uninstall();
    auto manager = CLLocationManager::create();
    auto recorder = std::make_shared<Recorder>();
    manager->setDelegate(recorder);
    // Without the keys: no fix ever.
    EXPECT_EQ(CLLocationManager::authorizationStatus(), kCLAuthorizationStatusNotDetermined);
    EXPECT_TRUE(CLLocationManager::locationServicesEnabled());
    manager->startUpdatingLocation();
    driver.drainMain();
    EXPECT_TRUE(recorder->fixes.empty());
    manager->stopUpdatingLocation();

    ::setenv("KM_INFO_ZRSimulatedLatitude", "31.25", 1);
    ::setenv("KM_INFO_ZRSimulatedLongitude", "121.5", 1);
    // The variables are read anew after this reset; setting them alone would leave the earlier
    // answers in place.
    Bundle::resetMain();
    // No status key is set yet, so a readable position by itself turns "not determined" into
    // "authorized".
    EXPECT_EQ(CLLocationManager::authorizationStatus(), kCLAuthorizationStatusAuthorized);
    manager->startUpdatingLocation();
    driver.drainMain();
    ASSERT_EQ(recorder->fixes.size(), 1u);
    EXPECT_DOUBLE_EQ(recorder->fixes[0]->coordinate().longitude, 121.5);
    manager->stopUpdatingLocation();
    // An empty or unreadable value gives no position (not 0 and 0).
    for (const char* value : {"", "north", "31.25x"}) {
        ::setenv("KM_INFO_ZRSimulatedLatitude", value, 1);
        // The longitude stays valid throughout, so one bad coordinate is enough to lose the
        // position. "31.25x" shows that a number followed by other text is refused as a whole.
        Bundle::resetMain();
        EXPECT_EQ(CLLocationManager::authorizationStatus(), kCLAuthorizationStatusNotDetermined) << value;
        recorder->fixes.clear();
        manager->startUpdatingLocation();
        driver.drainMain();
        EXPECT_TRUE(recorder->fixes.empty()) << value;
        manager->stopUpdatingLocation();
    }
    ::setenv("KM_INFO_ZRSimulatedLatitude", "31.25", 1);
    ::setenv("KM_INFO_ZRSimulatedLocationStatus", "2", 1);
    Bundle::resetMain();
    // The position is readable again, which alone would mean authorized; the explicit status key
    // takes precedence.
    EXPECT_EQ(CLLocationManager::authorizationStatus(), kCLAuthorizationStatusDenied);
    // Environment variables outlive a test, so they are removed and the bundle reset before other
    // tests in this process run.
    for (const char* name :
         {"KM_INFO_ZRSimulatedLatitude", "KM_INFO_ZRSimulatedLongitude", "KM_INFO_ZRSimulatedLocationStatus"})
        ::unsetenv(name);
    Bundle::resetMain();
    TestLocationProvider::uninstall();
}
