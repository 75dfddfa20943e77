// The program as a returning user starts it: the shared start-up, the application delegate and the account stored
// by an earlier session, against an app server answering from the demo seed (its media served beside it); the tab
// bar shows and its shoot button opens the camera screen of the start-up's own recording screens.
#include <gtest/gtest.h>

#include <string>

#include "app/main/startup/ZRAppStartup.h"
#include "app/recording/ZRVideoCameraViewController.h"
#include "app/recording/ZRVideoPickerController.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/KMTabBar.h"
#include "app/shell/KMTabBarController.h"
#include "app/signin/KMHomePageGuidePanel.h"
#include "app/signin/ZRAppIntroPanel.h"
#include "app/main/tests/LaunchHosts.h"
#include "app/testing/ShellScreenFixture.h"
#include "core/client/ZRClient.h"
#include "core/model/ZRClientUser.h"
#include "core/services/ZRCoreServices.h"
#include "platform/av/core/sim/SimulatedDevices.h"
#include "platform/av/testing/FakeMediaBackend.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Number.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/String.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/ReachabilitySource.h"
#include "platform/testing/FakeAppServer.h"
#include "platform/testing/FakeHttpServer.h"
#include "platform/foundation/InfoKey.h"
#include "platform/testing/RunLoopDriver.h"
#include "platform/testing/TempHome.h"
#include "platform/ui/kit/UIAlertView.h"
#include "platform/ui/kit/UIWindow.h"
#include "platform/ui/testing/UIDriver.h"
#include "sdk/analytics/telvan/TVStat.h"

namespace {

// The demo seed's account: it signs in as user 7.
constexpr const char* kAccount = apptest::DemoSeed::kAccount;
constexpr const char* kPasswordHash = apptest::DemoSeed::kPasswordHash;
constexpr int kUserId = 7;

// Sets the process-wide state (reachability, analytics, media backend, devices) before each test
// and clears what would leak into the next one afterwards.
class ZRAppLaunchTest : public ::testing::Test {
protected:
    ZRAppLaunchTest() {
        pf::ReachabilitySource::setShared(
            std::make_shared<pf::InjectedReachabilitySource>(pf::kReachabilityFlagsReachable));
        TVStat::resetForTesting();
        pf::FakeMediaBackend::install()->setMaxFrameSide(8);
        pf::SimulatedDevices::shared().reset();
        std::string error;
        // A constructor cannot use the ASSERT macros, which return from the function, so a seed
        // that fails to load is reported here and the test still runs.
        EXPECT_TRUE(apptest::DemoSeed::load(hosts.appServer, media, &error)) << error;
    }
    ~ZRAppLaunchTest() override {
        // The delegate is null when a test ended before its launch.
        if (delegate && delegate->window()) {
            delegate->window()->setRootViewController(nullptr);
            delegate->window()->setHidden(true);
        }
        pf::UIAlertView::reset();
        // Lets pending work finish while the servers and the home still exist: members are
        // destroyed only after this body. The panels are purged after it, so that work run here
        // cannot leave one behind.
        driver.settle(5);
        KMHomePageGuidePanel::purge();
        ZRAppIntroPanel::purge();
        pf::ReachabilitySource::setShared(nullptr);
        TVStat::resetForTesting();
    }

    // What an earlier session left: the account's sign-in and the intro and guide seen.
    void storeReturningUser() {
        auto stored = pf::Dictionary::create({{"KMAccount", pf::String::create(kAccount)},
                                              {"KMPassword", pf::String::create(kPasswordHash)},
                                              {"userId", pf::Number::numberWithInt(kUserId)},
                                              {"petName", pf::String::create(apptest::DemoSeed::kNickName)}});
        // A failed ASSERT leaves only this helper; the test itself goes on and then fails at the
        // sign-in.
        ASSERT_TRUE(pf::PropertyList::writeToFile(stored, ZRClient::authorizationFilePath()));
        auto defaults = pf::UserDefaults::standard();
        // Both marks are needed: the test later expects that neither the intro panel nor the guide
        // panel exists.
        defaults->setInteger(ZRAppIntroPanel::kEnteredPage, ZRAppIntroPanel::kDisplayedPageKey);
        defaults->setBool(true, KMHomePageGuidePanel::kDisplayedKey);
        defaults->synchronize();
    }

    // Members are built in this order and destroyed in reverse, so the hosts and their Info keys
    // are there before the driver, and the delegate goes before the servers it talks to.
    apptest::ShellScreenFixture::Phone phone;
    apptest::LaunchHosts hosts;
    pf::FakeHttpServer media;
    pf::UIDriver driver;
    std::shared_ptr<AppDelegate> delegate;
};

// Covers the whole path of a returning user: stored sign-in, tab bar, one sign-in request, camera
// screen and back.
TEST_F(ZRAppLaunchTest, AStoredAccountOpensTheTabBarAndTheShootButtonTheCameraInsideTheRoad) {
    ZRAppStartup::run();
    // Must come before the launch, which reads the stored account to choose between the tab bar
    // and the boot screens.
    storeReturningUser();
    delegate = std::make_shared<AppDelegate>();
    driver.launch(delegate);
    driver.drain();

    auto tabs = delegate->tabBarController();
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(delegate->window()->rootViewController(), tabs);
    EXPECT_EQ(delegate->bootNavigationController(), nullptr);
    EXPECT_EQ(ZRAppIntroPanel::sharedPanel(), nullptr);
    EXPECT_EQ(KMHomePageGuidePanel::sharedPanel(), nullptr);
    // The tab bar is up before the server has answered, so the main loop runs until the current
    // user is authorized; on a failure the number of sign-in frames tells whether the request went
    // out at all.
    ASSERT_TRUE(driver.loop().runMainUntil(
        [] {
            const auto& user = ZRClient::sharedClient()->currentUser();
            return user && user->isAuthorized();
        },
        0))
        << hosts.appServer.frames(1).size() << " sign-ins";
    // Exactly one sign-in: a second frame would mean that the launch signs in twice. The ASSERT
    // also guards the index on the next line.
    ASSERT_EQ(hosts.appServer.frames(1).size(), 1u);
    EXPECT_NE(hosts.appServer.frames(1)[0].body.find(kPasswordHash), std::string::npos);
    driver.settle(2);
    ASSERT_NE(tabs->customizedTabBar(), nullptr);
    // The last subview is drawn in front and is hit first, so the tap below reaches the custom
    // bar.
    ASSERT_EQ(tabs->tabBar()->subviews().back(), tabs->customizedTabBar()) << "the custom bar in front";

    // The shoot button in the middle of the bar.
    const auto bar = tabs->customizedTabBar()->convertRectToView(tabs->customizedTabBar()->bounds(), nullptr);
    // The centre of the bar in window coordinates: a bar of 320 by 49 at (0, 431), for example, is
    // tapped at (160, 455.5).
    driver.tap(pf::CGPointMake(bar.origin.x + bar.size.width / 2, bar.origin.y + bar.size.height / 2));
    driver.settle(2);
    auto* road = dynamic_cast<ZRVideoPickerController*>(tabs->presentedViewController());
    ASSERT_NE(road, nullptr);
    // The camera must be the only controller on the stack, not one pushed over another screen.
    ASSERT_EQ(road->viewControllers().size(), 1u);
    EXPECT_NE(dynamic_cast<ZRVideoCameraViewController*>(road->topViewController()), nullptr)
        << road->topViewController()->className();
    EXPECT_TRUE(road->topViewController()->isViewLoaded());
    // Being in the delegate's window shows that the camera is really on screen and not merely
    // created.
    EXPECT_EQ(road->topViewController()->view()->window(), delegate->window().get());
    // The raw pointer is not used after this, as the dismissal may free the controller.
    road->dismissViewControllerAnimated(false);
    driver.settle(2);
    EXPECT_EQ(tabs->presentedViewController(), nullptr);
    ASSERT_NE(ZRCoreServices::currentUser(), nullptr);
    EXPECT_EQ(ZRCoreServices::currentUser()->nickName().value_or(""), apptest::DemoSeed::kNickName);
    // Each command that the seed has no answer for fails the test by name, so a request newly
    // added to the launch shows up here.
    for (const auto& frame : hosts.appServer.unseededFrames()) {
        ADD_FAILURE() << "the seed does not answer command " << frame.command << " " << frame.body;
    }
}

} // namespace
