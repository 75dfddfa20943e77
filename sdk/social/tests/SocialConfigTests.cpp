/*
 * Drives the shared social configuration through its availability, the stored device identifier,
 * the device texts and the coordinate text. A location service is found by name in the class
 * registry, so a test that wants one registers it under "CLLocationManager" before the statistics
 * or location setup runs. The fake manager delivers no fix by itself: the test plays the service
 * and calls the configuration's delegate methods. The registry and the device profile outlive a
 * test, so the fixture resets them around each one.
 */
#include "codecs/udid/SlotUDID.h"
#include "platform/device/DeviceProfile.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/testing/TestLocationProvider.h"
#include "sdk/social/config/VDSocialConfig.h"
#include "sdk/social/config/VDSocialPlatformLocation.h"
#include "sdk/social/tests/SocialTestSupport.h"

#include <gtest/gtest.h>

namespace {

// Keeps the state that the configuration sets on it and never calls the delegate; a test fills
// `last` and reports the fix itself.
class FakeLocationManager : public VDSocialLocationManager {
public:
    void setDelegate(std::weak_ptr<VDSocialLocationManagerDelegate> d) override { delegate = std::move(d); }
    void setDesiredAccuracy(double accuracy) override { desiredAccuracy = accuracy; }
    void startUpdatingLocation() override {
        ++starts;
        updating = true;
    }
    void stopUpdatingLocation() override { updating = false; }
    std::optional<VDSocialLocation> location() const override { return last; }

    // Held weakly, so that the fake does not keep the configuration alive after destroyConfig().
    std::weak_ptr<VDSocialLocationManagerDelegate> delegate;
    double desiredAccuracy = 0;
    // Counts repeated starts too, so a refresh shows even when the updates were already running.
    int starts = 0;
    bool updating = false;
    std::optional<VDSocialLocation> last;
};

// Hands out the same manager on every call. `made` therefore tells whether a second one was asked
// for, which the pointer alone cannot show.
class FakeLocationManagerClass : public VDSocialLocationManagerClass {
public:
    std::shared_ptr<VDSocialLocationManager> newLocationManager() override {
        ++made;
        return manager;
    }
    std::shared_ptr<FakeLocationManager> manager = std::make_shared<FakeLocationManager>();
    int made = 0;
};

class SocialConfigTest : public ::testing::Test, public socialtest::SocialFixture {
protected:
    // Other suites register the platform's location class with the authorization module.
    void SetUp() override { pf::ClassRegistry::removeClass("CLLocationManager"); }
    // The device texts test leaves its last profile set, and the location tests leave their class
    // registered; both would reach the next test in the process.
    void TearDown() override {
        pf::ClassRegistry::removeClass("CLLocationManager");
        pf::DeviceProfile::resetCurrent();
    }
    // Call it before the configuration is initialized; the returned object gives access to the
    // manager the configuration will receive.
    std::shared_ptr<FakeLocationManagerClass> registerLocation() {
        auto locationClass = std::make_shared<FakeLocationManagerClass>();
        pf::ClassRegistry::registerClass("CLLocationManager", locationClass);
        return locationClass;
    }
};

// Availability needs both an API key and an entry for the platforms: the key alone still gives
// false. Destroying the configuration loses both, so the next instance starts unavailable.
TEST_F(SocialConfigTest, DefaultsAndAvailability) {
    auto config = VDSocialConfig::currentConfig();
    EXPECT_EQ(config, VDSocialConfig::currentConfig());
    EXPECT_FALSE(config->isSDKAvailable());
    EXPECT_EQ(config->supportedInterfaceOrientations, 26);
    EXPECT_FALSE(config->isStatusBarHidden);
    EXPECT_FLOAT_EQ(config->animationTime, 0.3f);
    EXPECT_EQ(config->thirdPlatformsSSOFlag, 0);
    EXPECT_EQ(config->handleApp, 0);
    EXPECT_FALSE(config->cuid);
    config->apiKey = "key";
    EXPECT_FALSE(config->isSDKAvailable());
    config->supportPlatforms[kVDSAuthPlatform] = VDSocialConfig::fullAuthPlatforms();
    EXPECT_TRUE(config->isSDKAvailable());
    VDSocialConfig::destroyConfig();
    EXPECT_FALSE(VDSocialConfig::currentConfig()->isSDKAvailable());
}

// Three starts are played: nothing stored, a value stored earlier, and the stored value deleted.
TEST_F(SocialConfigTest, CuidIsStoredOnceAndReusedByTheNextProcess) {
    VDSocialConfig::currentConfig()->initStatisticsConfigWithComponentName("login_o", "2.3.1");
    auto first = VDSocialConfig::currentConfig()->cuid;
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, VDSocialSlotUDID::value());
    // The next process: the defaults read from their file again.
    resetKit();
    pf::UserDefaults::resetStandard();
    // The planted text differs from the device identifier, so the check below can tell a value
    // that was read back from one that was made again.
    pf::UserDefaults::standard()->setString("stored-before", kVDSCuidKey);
    // Saves the planted value before the in-memory defaults are dropped on the next line.
    pf::UserDefaults::standard()->synchronize();
    pf::UserDefaults::resetStandard();
    VDSocialConfig::currentConfig()->initStatisticsConfigWithComponentName("share_o", "2.3.1");
    EXPECT_EQ(VDSocialConfig::currentConfig()->cuid, "stored-before");
    // Deleting the value makes the next registration store the device identifier again.
    resetKit();
    pf::UserDefaults::standard()->removeObjectForKey(kVDSCuidKey);
    VDSocialConfig::currentConfig()->initStatisticsConfigWithComponentName("share_o", "2.3.1");
    EXPECT_EQ(VDSocialConfig::currentConfig()->cuid, first);
    // Dropping the in-memory defaults makes the last two checks read what was really saved.
    pf::UserDefaults::resetStandard();
    ASSERT_TRUE(pf::UserDefaults::standard()->stringForKey(kVDSCuidKey));
    EXPECT_EQ(pf::UserDefaults::standard()->stringForKey(kVDSCuidKey)->utf8(), *first);
}

// `cua` joins the pixel width and height, a figure that depends on the machine, the system, the
// component, its version and the bundle identifier. For the pad, 768 x 1024 points at scale 2 give
// 1536_2048. `cut` starts with a mapped model name, not a piece of the machine string: "iPad3,4"
// becomes "iPad4".
TEST_F(SocialConfigTest, ClientTextsDescribeTheDevice) {
    struct Case {
        pf::DeviceProfile profile;
        std::string cua, cut;
    };
    pf::DeviceProfile phone;
    phone.machine = "iPhone5,2";
    pf::DeviceProfile pad;
    pad.machine = "iPad3,4";
    pad.systemVersion = "6.1";
    pad.screenWidth = 768;
    pad.screenHeight = 1024;
    pad.screenScale = 2;
    // Fractional sizes are cut, not rounded: 320.7 at scale 1 gives 320.
    pf::DeviceProfile odd;
    odd.machine = "x86_64";
    odd.screenWidth = 320.7;
    odd.screenHeight = 480.2;
    odd.screenScale = 1;
    const std::vector<Case> cases = {
        {phone, "640_1136_326_ios_login_o_2.3.1_", "iPhone5_7.0_7.0_Apple"},
        {pad, "1536_2048_264_ios_login_o_2.3.1_", "iPad4_6.1_6.1_Apple"},
        {odd, "320_480_0_ios_login_o_2.3.1_", "Simulator_7.0_7.0_Apple"},
    };
    std::string bundleId = pf::Bundle::main()->bundleIdentifier();
    for (const auto& c : cases) {
        pf::DeviceProfile::setCurrent(c.profile);
        // The configuration is not destroyed between the cases, so each call has to work out both
        // texts again for the profile just set.
        auto config = VDSocialConfig::currentConfig();
        config->initStatisticsConfigWithComponentName("login_o", "2.3.1");
        EXPECT_EQ(config->cua, c.cua + bundleId);
        EXPECT_EQ(config->cut, c.cut);
    }
}

// SetUp has removed the class, so initialization must get by without a manager and leave the
// coordinate unset.
TEST_F(SocialConfigTest, WithoutALocationClassThereIsNoCoordinate) {
    auto config = VDSocialConfig::currentConfig();
    config->initStatisticsConfigWithComponentName("login_o", "2.3.1");
    EXPECT_FALSE(config->isLocationAvailable);
    EXPECT_FALSE(config->crd);
    EXPECT_FALSE(config->getCacheLocationInfo());
}

TEST_F(SocialConfigTest, ThePlatformLocationServiceIsTheDefaultLocationClass) {
    auto device = pf::TestLocationProvider::install();
    VDSocialPlatformLocationClass::registerIfAbsent();
    auto config = VDSocialConfig::currentConfig();
    config->initStatisticsConfigWithComponentName("login_o", "2.3.1");
    EXPECT_TRUE(config->isLocationAvailable);
    // Pending main-loop work has to run before the device is checked, and again after the fix, so
    // that the fix reaches the configuration.
    driver.drainMain();
    EXPECT_TRUE(device->isUpdating());
    device->injectFix(39.9, 116.4, 65);
    driver.drainMain();
    ASSERT_TRUE(config->crd);
    // The fix is given latitude first, but the text puts longitude first. Only the start is
    // compared, because the test does not choose the fourth value.
    EXPECT_EQ(config->crd->rfind("116.400000_39.900000_65.000000_", 0), 0u) << *config->crd;
    EXPECT_EQ(config->getCacheLocationInfo()->longitude, 116.4);
    EXPECT_FALSE(device->isUpdating()); // one fix is enough until the next refresh
    // A class registered before (a test's, another kit's) is kept.
    auto own = registerLocation();
    VDSocialPlatformLocationClass::registerIfAbsent();
    EXPECT_EQ(pf::ClassRegistry::classNamed("CLLocationManager"), own);
    pf::TestLocationProvider::uninstall();
}

TEST_F(SocialConfigTest, LocationFixesGiveTheCoordinateText) {
    auto locationClass = registerLocation();
    auto manager = locationClass->manager;
    auto config = VDSocialConfig::currentConfig();
    config->initStatisticsConfigWithComponentName("share_o", "2.3.1");
    // A repeated initialization must neither ask for a second manager nor start the updates again,
    // as the two counts below show.
    config->initStatisticsConfigWithComponentName("share_o", "2.3.1");
    EXPECT_EQ(locationClass->made, 1);
    EXPECT_TRUE(config->isLocationAvailable);
    EXPECT_EQ(manager->desiredAccuracy, -1.0);
    EXPECT_EQ(manager->starts, 1); // the refresh timer fired at once
    ASSERT_EQ(manager->delegate.lock(), config);

    // The fields are latitude, longitude, accuracy and time; the text swaps the first two and
    // prints each with six decimals.
    VDSocialLocation fix{39.9, 116.4, 65, 1400000000};
    manager->last = fix;
    config->locationManagerDidUpdateToLocation(*manager, fix, std::nullopt);
    EXPECT_EQ(config->crd, "116.400000_39.900000_65.000000_1400000000.000000");
    EXPECT_FALSE(manager->updating);
    EXPECT_EQ(config->getCacheLocationInfo()->latitude, 39.9);

    // The last location of a batch wins: {5, 6, 7, 8} becomes 6, 5, 7, 8.
    config->locationManagerDidUpdateLocations(*manager, {VDSocialLocation{1, 2, 3, 4}, VDSocialLocation{5, 6, 7, 8}});
    EXPECT_EQ(config->crd, "6.000000_5.000000_7.000000_8.000000");
    // A missing new location gives zeros. The old location in the last argument is not used in its
    // place.
    config->locationManagerDidUpdateToLocation(*manager, std::nullopt, fix);
    EXPECT_EQ(config->crd, "0.000000_0.000000_0.000000_0.000000");
    config->locationManagerDidUpdateLocations(*manager, {});
    EXPECT_EQ(config->crd, "0.000000_0.000000_0.000000_0.000000");

    // Every 30 minutes the updates start again.
    driver.advance(1799);
    EXPECT_EQ(manager->starts, 1);
    driver.advance(1);
    EXPECT_EQ(manager->starts, 2);
    driver.advance(1800);
    EXPECT_EQ(manager->starts, 3);

    // Releasing the configuration stops the timer and releases the manager.
    VDSocialConfig::destroyConfig();
    // Two whole periods pass, so a surviving timer would have raised the count from 3 to 5.
    driver.advance(3600);
    EXPECT_EQ(manager->starts, 3);
    VDSocialConfig::currentConfig()->initLocationConfig();
    EXPECT_EQ(locationClass->made, 2);
}

} // namespace
