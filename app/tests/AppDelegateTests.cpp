// The application delegate under the UI driver: the start-up and its roots, sign-out, the life cycle, the push
// token and openings, URLs of other apps, the version offer, the keyboard values and the bar look.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/globals/ZRGlobals.h"
#include "app/recording/ZRRecordingScreenFactory.h"
#include "app/recording/ZRVideoPickerController.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/KMTabBarController.h"
#include "app/shell/UITabBar+ZR.h"
#include "app/shell/ZRNavigationController.h"
#include "app/signin/KMHomePageGuidePanel.h"
#include "app/signin/ZRAppIntroPanel.h"
#include "app/testing/ShellScreenFixture.h"
#include "core/client/ZRClient.h"
#include "core/devicetoken/ZRDeviceTokenModel.h"
#include "core/model/ZRClientUser.h"
#include "core/network/NFNetworkCenter.h"
#include "core/packets/ZRCommand.h"
#include "core/packets/ZRPacketCheckVersionRecv.h"
#include "core/services/ZRCoreServices.h"
#include "core/settings/ZRUserDefaultsManager.h"
#include "media/capture/ALAssetsLibraryManager.h"
#include "media/playback/ZRPlayerView.h"
#include "platform/device/DeviceProfile.h"
#include "platform/device/OtherApps.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Logger.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Number.h"
#include "platform/foundation/String.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/testing/LogCapture.h"
#include "platform/testing/RunLoopDriver.h"
#include "platform/ui/base/UINotifications.h"
#include "platform/ui/kit/UIAlertView.h"
#include "platform/ui/kit/UIButton.h"
#include "platform/ui/kit/UINavigationBar.h"
#include "platform/ui/kit/UIScreen.h"
#include "platform/ui/kit/UITabBarController.h"
#include "platform/ui/kit/UIWindow.h"
#include "platform/ui/kit/ViewPasses.h"
#include "sdk/analytics/telvan/TVStat.h"
#include "sdk/cloud/core/Nimbra.h"
#include "sdk/social/api/VDSocialAPIRequest.h"
#include "sdk/social/config/VDSocialConfig.h"
#include "sdk/social/login/VDSocialClientLibraries.h"
#include "sdk/social/login/VDSocialSSOManager.h"
#include "sdk/social/module/NimbraAuthorization.h"
#include "sdk/social/module/NimbraShare.h"
#include "sdk/social/store/VDSocialUserVector.h"
#include "widgets/controls/CustomBadge.h"
#include "widgets/controls/RatingPrompt.h"

namespace {

using apptest::ShellScreenFixture;
using apptest::StandInScreen;

// The fixture puts these values under the Info keys before a launch. The ids differ from one
// another, so the first-launch test can look for each one separately among the configured
// platforms.
constexpr const char* kApiKey = "Hq7tLw2xNc9VbR4mKz6PfJ3s";
constexpr const char* kQQAppId = "100738215";
constexpr const char* kSinaWeiboAppKey = "3185402967";
constexpr const char* kWeixinAppId = "wx5d8e21c07fa94b36";
constexpr const char* kAnalyticsKey = "7c31e9a04b5d28f6a1e0c3b9";

// The QQ client library as far as the login module asks it: it takes every URL handed to it.
class QQClientLibrary : public VDSocialZozirovOAuthClass {
public:
    // No session is handed out. The URL test needs just HandleOpenURL(), so the null result is
    // enough for it.
    std::shared_ptr<VDSocialZozirovSession> initWithAppId(const std::string&,
                                                          std::weak_ptr<VDSocialZozirovSessionDelegate>) override {
        return nullptr;
    }
    // Keeps the URL for comparison and claims it. The true returned here is the answer the test
    // expects back from the delegate's applicationOpenURL() once a QQ login is waiting.
    bool HandleOpenURL(const std::string& url) override {
        urls.push_back(url);
        return true;
    }
    std::vector<std::string> urls;
};

// The road's first screen as a stand-in.
class CameraOnlyScreens : public ZRRecordingScreenFactory {
public:
    std::shared_ptr<pf::UIViewController> makeCameraScreen() override {
        return StandInScreen::make("ZRVideoCameraViewController");
    }
    std::shared_ptr<pf::UIViewController> makeEffectsScreen(const std::string&) override { return nullptr; }
};

// Drops what the social SDKs keep for the whole process: module instances, keys, configuration,
// stored users, requests and the login manager. It also unregisters the QQ library that the URL
// test puts into the class registry. It runs before and after each test, so a waiting login or an
// app id cannot reach the next one.
void resetSocialKit() {
    NimbraAuthorization::resetSharedInstance();
    NimbraShare::resetSharedInstance();
    nimbra::resetNimbraKeys();
    VDSocialConfig::destroyConfig();
    VDSocialUserVector::destroyUserVector();
    VDSocialAPIRequest::destroyAPIRequest();
    VDSocialSSOManager::destroyManager();
    pf::ClassRegistry::removeClass(VDSocialZozirovOAuthClass::kClassName);
}

// The screen fixture with the SDKs' keys and hosts of a deployment on loopback and the tab bar's front-view hook;
// the tabs come from the fixture's screen factory.
class AppDelegateTest : public ::testing::Test {
protected:
    // By the time this body runs, all members below are built: the shell fixture is signed in, the
    // SDK server listens and the Info keys are set. What remains is to clear shared state and
    // register the modules, before a test launches the delegate.
    AppDelegateTest() {
        // Every SDK request, whatever its path, gets status 200 and an empty JSON object, so a
        // test needs no script for the analytics or social traffic of the start-up.
        sdkServer.setDefaultHandler(
            [](const pf::FakeHttpServer::Request&) { return pf::FakeHttpServer::Response::text(200, "{}"); });
        // The reset comes before the two registrations, so the modules are registered on a cleared
        // kit and not on what an earlier test left.
        resetSocialKit();
        NimbraAuthorization::registerModuleClass();
        NimbraShare::registerModuleClass();
        ALAssetsLibraryManager::resetSharedManager();
        RatingPrompt::reset();
        // The fixture's own window steps aside for the delegate's.
        fx.window->setHidden(true);
        UITabBar_ZR::install();
    }
    ~AppDelegateTest() override {
        // A test may end before it makes a delegate, or before the delegate has a window, hence
        // both checks. The roots are detached here because a destructor body runs before the
        // members are destroyed: the fixture, the servers and the Info keys still exist while the
        // screens go.
        if (delegate && delegate->window()) {
            delegate->window()->setRootViewController(nullptr);
            delegate->window()->setHidden(true);
        }
        // Open alerts are dropped and the driver drained before the shared panels and models are
        // purged, so work queued by the removal of the roots still finds them.
        pf::UIAlertView::reset();
        fx.driver.drain();
        ZRAppIntroPanel::purge();
        KMHomePageGuidePanel::purge();
        resetSocialKit();
        ALAssetsLibraryManager::resetSharedManager();
        ZRDeviceTokenModel::resetSharedModel();
        RatingPrompt::reset();
    }

    // A launch of a signed-out user.
    void launchSignedOut() {
        // The sign-out has to come before the launch: the start-up picks its root by the stored
        // sign-in, and with one in place it would show the tab bar instead of the boot screen.
        fx.signOut();
        launch();
    }
    // Makes a new delegate, launches the application with it and drains, so the first view passes
    // and the work left for after them are done on return. It may be called more than once in a
    // test; `delegate` then refers to the latest one.
    void launch() {
        // Both replies are scripted before the launch, because the sign-in that the start-up
        // begins can lead to a token upload while the driver drains.
        const char* ok = R"({"response_header":{"status":0,"errorInfo":""},"response":{}})";
        fx.appServer.setReply(ZRCommand::UploadDeviceToken, ok);
        fx.appServer.setReply(ZRCommand::ReportAPNS, ok);
        delegate = std::make_shared<AppDelegate>();
        fx.driver.launch(delegate);
        fx.driver.drain();
    }
    // False both when the panel does not exist and when it exists but is hidden. Tests that need
    // to know it is gone compare sharedPanel() with null instead.
    static bool introShown() {
        auto panel = ZRAppIntroPanel::sharedPanel();
        return panel && !panel->isHidden();
    }
    static bool guideShown() {
        auto panel = KMHomePageGuidePanel::sharedPanel();
        return panel && !panel->isHidden();
    }
    // Gives a plain pointer for comparing identities, or null when the delegate has no window. It
    // needs a delegate, so call it after a launch; the pointer is good as long as the window or
    // the test holds the controller.
    pf::UIViewController* root() const {
        return delegate->window() ? delegate->window()->rootViewController().get() : nullptr;
    }
    // Posts as the hub or the system would, then drains, so that the observers' follow-up work,
    // such as a change of roots, is finished before the test looks at the result.
    void post(const char* name, const pf::Id& object = nullptr,
              const std::shared_ptr<pf::Dictionary>& userInfo = nullptr) {
        pf::NotificationCenter::defaultCenter().postNotification(name, object, userInfo);
        fx.driver.drain();
    }
    // The count is a total over the frames the app server holds for the command, not the number of
    // new ones. A caller that wants one more takes the size first and passes it plus one. The
    // comparison is "at least", so a surplus frame does not keep it waiting.
    bool waitForFrames(std::uint32_t command, std::size_t count) {
        return fx.driver.loop().runMainUntil([&] { return fx.appServer.frames(command).size() >= count; }, 0);
    }

    // Members are built in this order and destroyed in reverse. The shell fixture therefore comes
    // first and outlives the SDK server, the Info keys and the delegate, all of which rely on the
    // phone, home and main loop it sets up.
    ShellScreenFixture fx;
    pf::FakeHttpServer sdkServer;
    // Reads the port of the server declared just above and feeds the host keys below, so it has to
    // stay between them.
    const std::string sdkHost = "127.0.0.1:" + std::to_string(sdkServer.port());
    pf::InfoKey analyticsKey{TVStat::kAppKeyInfoKey, kAnalyticsKey};
    pf::InfoKey logHost{TVStat::kLogHostInfoKey, sdkHost};
    pf::InfoKey backupLogHost{TVStat::kBackupLogHostInfoKey, sdkHost};
    pf::InfoKey apiKey{AppDelegate::kNimbraApiKeyInfoKey, kApiKey};
    pf::InfoKey qqAppId{AppDelegate::kQQAppIdInfoKey, kQQAppId};
    pf::InfoKey sinaWeiboAppKey{AppDelegate::kSinaWeiboAppKeyInfoKey, kSinaWeiboAppKey};
    pf::InfoKey weixinAppId{AppDelegate::kWeixinAppIdInfoKey, kWeixinAppId};
    pf::InfoKey openAPIHost{"VDSocialOpenAPIHost", sdkHost};
    pf::InfoKey mapHost{"VDSocialMapHost", sdkHost};
    // Null until launch() or the test itself makes one, and declared last so that it is released
    // before the keys and servers it was started with.
    std::shared_ptr<AppDelegate> delegate;
};

TEST_F(AppDelegateTest, AFirstLaunchRunsTheStartUpInOrderAndShowsTheBootScreenUnderTheIntro) {
    // Capture and the delegate's log are switched on before the launch, since the start-up writes
    // its step lines during it.
    pf::LogCapture log;
    pf::Logger::setEnabled(AppDelegate::kLogName, true);
    launchSignedOut();
    const std::vector<std::string> steps = {"AppDelegate: 1 globals",
                                            "AppDelegate: 2 navigation bar look",
                                            "AppDelegate: 3 location service",
                                            "AppDelegate: 4 remote notifications",
                                            "AppDelegate: 5 window",
                                            "AppDelegate: 6 rating prompt",
                                            "AppDelegate: 7 analytics",
                                            "AppDelegate: 8 cloud SDK",
                                            "AppDelegate: 9 social login",
                                            "AppDelegate: 10 share",
                                            "AppDelegate: 11 observers",
                                            "AppDelegate: 12 client sign-in",
                                            "AppDelegate: 13 root",
                                            "AppDelegate: 14 key window",
                                            "AppDelegate: 15 no background task",
                                            "AppDelegate: 16 intro panel",
                                            "AppDelegate: 17 photo library scan"};
    std::vector<std::string> traced;
    for (const auto& line : log.lines()) {
        // With start position 0, rfind() can match only at the very beginning, so this is a prefix
        // test. Lines of other logs, or lines that merely mention the delegate, are left out.
        if (line.rfind("AppDelegate: ", 0) == 0) {
            traced.push_back(line);
        }
    }
    // The whole list is compared, so a step that is missing, repeated, added or moved fails the
    // test. A deliberate change of the start-up order has to be made in the list above too.
    EXPECT_EQ(traced, steps);
    EXPECT_TRUE(introShown());
    EXPECT_EQ(ZRAppIntroPanel::sharedPanel()->currentPage(), 0);
    EXPECT_FALSE(guideShown());

    auto& app = pf::UIApplication::sharedApplication();
    ASSERT_NE(delegate->bootNavigationController(), nullptr);
    EXPECT_EQ(root(), delegate->bootNavigationController().get());
    EXPECT_STREQ(delegate->bootNavigationController()->topViewController()->className(), "BootViewController");
    EXPECT_EQ(delegate->tabBarController(), nullptr);
    // The shell fixture brought a key window of its own, which the constructor hid; this shows
    // that the delegate's window has taken over the key role.
    EXPECT_EQ(app.keyWindow(), delegate->window());
    EXPECT_EQ(delegate->window()->frame(), gScreenBounds);
    EXPECT_EQ(delegate->window()->backgroundColor(), gColorBackground);
    EXPECT_EQ(delegate->backgroundTaskID(), pf::UIBackgroundTaskInvalid);
    EXPECT_EQ(app.enabledRemoteNotificationTypes(), 7u);

    // The SDKs read back.
    EXPECT_EQ(TVStat::appVersion(),
              std::optional<std::string>(pf::Bundle::main()->infoString("CFBundleShortVersionString")));
    // Report policy 0 (send at launch) reads back as the SDK's job policy for it.
    EXPECT_EQ(TVStat::reportPolicy(), 1);
    EXPECT_FALSE(TVStat::telvanLogEnabled());
    EXPECT_EQ(Nimbra::getApiKey(), std::optional<std::string>(kApiKey));
    auto config = VDSocialConfig::currentConfig();
    // The configuration is checked against the delegate's list, and that list against the literal
    // names below. Vectors compare in order, so the order of the platforms is fixed as well as
    // their names.
    EXPECT_EQ(config->platformList("share_platform"), AppDelegate::sharePlatforms());
    EXPECT_EQ(AppDelegate::sharePlatforms(),
              (std::vector<std::string>{"sinaweibo", "qqweibo", "qqdenglu", "renren", "weixin_session",
                                        "weixin_timeline", "qqfriend", "email", "sms"}));
    // The entries are flattened to "key=value" text and searched for each id as a substring. The
    // test thus does not depend on the key an id is stored under, or on text stored around it, and
    // a failure can print all the entries.
    std::vector<std::string> ids;
    for (const auto& [key, value] : config->thirdPlatformsAppID) {
        ids.push_back(key + "=" + value);
    }
    for (const char* id : {kQQAppId, kSinaWeiboAppKey, kWeixinAppId}) {
        bool found = false;
        for (const auto& entry : ids) {
            found = found || entry.find(id) != std::string::npos;
        }
        EXPECT_TRUE(found) << id << " among " << ::testing::PrintToString(ids);
    }

    // Sign-out under the intro, twice: the boot screen stays as it is.
    auto boot = delegate->bootNavigationController();
    // The controller, its top screen and the panel are held by shared pointers across the two
    // sign-outs. A rebuilt object could not reuse the address of one still held, so equal pointers
    // below mean the same object.
    auto bootScreen = boot->topViewController();
    auto intro = ZRAppIntroPanel::sharedPanel();
    post("kDidSignOut");
    post("kDidSignOut");
    EXPECT_EQ(delegate->bootNavigationController(), boot);
    EXPECT_EQ(root(), boot.get());
    EXPECT_EQ(boot->topViewController(), bootScreen) << "nothing rebuilt";
    EXPECT_EQ(ZRAppIntroPanel::sharedPanel(), intro);
    EXPECT_TRUE(introShown());
}

TEST_F(AppDelegateTest, WorkLeftForAfterTheFirstFrameWaitsForEveryPassOfIt) {
    fx.signOut();
    bool ran = false;
    // Starts as true, the failing value, so the check at the end can pass only if the callback ran
    // and found no pass pending.
    bool passesPendingWhenRan = true;
    // The callback is registered before a delegate exists and captures locals by reference, so it
    // has to run before the test returns; the drain below sees to that.
    AppDelegate::afterFirstFrame([&] {
        ran = true;
        passesPendingWhenRan = pf::ViewPasses::pending();
    });
    // The launch is done by hand because launch() also drains, which would hide the moment between
    // the end of the launch and the first frame that this test looks at.
    delegate = std::make_shared<AppDelegate>();
    auto& app = pf::UIApplication::sharedApplication();
    app.setDelegate(delegate);
    app.launch();
    EXPECT_TRUE(pf::ViewPasses::pending()) << "the launch queued its first passes";
    EXPECT_FALSE(ran);
    fx.driver.drain();
    EXPECT_TRUE(ran);
    EXPECT_FALSE(passesPendingWhenRan);
    EXPECT_EQ(root(), delegate->bootNavigationController().get());
}

TEST_F(AppDelegateTest, AStoredSignInShowsTheTabBarWithTheGuideAndSignsInAtOnce) {
    // The shell fixture has already signed in once by itself, so the test waits for this count to
    // grow and not for a first frame.
    const auto signIns = fx.appServer.frames(ShellScreenFixture::kSignInCommand).size();
    launch();
    ASSERT_NE(delegate->tabBarController(), nullptr);
    EXPECT_EQ(root(), delegate->tabBarController().get());
    EXPECT_EQ(delegate->bootNavigationController(), nullptr);
    // The list is exact: launching asks the factory once for each of the two screens, home first,
    // and for no user centre.
    EXPECT_EQ(fx.screens->requests, (std::vector<std::string>{"home", "mine"}));
    EXPECT_NE(delegate->tabBarController()->customizedTabBar(), nullptr);
    EXPECT_TRUE(guideShown());
    EXPECT_TRUE(introShown()) << "a first launch shows the intro over the guide";
    EXPECT_TRUE(fx.driver.loop().runMainUntil(
        [&] { return fx.appServer.frames(ShellScreenFixture::kSignInCommand).size() > signIns; }, 0))
        << "a sign-in goes out with the stored authorization";
}

TEST_F(AppDelegateTest, SignOutWithTheRoadPresentedClearsTheStoredKeysAndShowsTheBootScreen) {
    launch();
    // Holding the tab bar controller keeps it alive after the delegate lets it go, so its
    // presentation can still be examined after the sign-out.
    auto tabs = delegate->tabBarController();
    ZRRecordingScreenFactory::setShared(std::make_shared<CameraOnlyScreens>());
    auto road = ZRVideoPickerController::create();
    ASSERT_NE(road, nullptr);
    tabs->presentViewController(road, false);
    fx.driver.drain();
    ASSERT_EQ(tabs->presentedViewController(), road.get());
    // Each of the five stored items gets a value and is committed to the file first; otherwise an
    // item that was empty all along would look as if the sign-out had cleared it.
    auto defaults = ZRUserDefaultsManager::sharedInstance();
    defaults->setMyAccount(std::string("13800000000"));
    defaults->setMyPassword(std::string("E1DB6F0379E148A24BE84916D1457BD0"));
    defaults->setThirdPartyUserType(std::string("qqdenglu"));
    defaults->setThirdPartyAccountInfo(pf::Dictionary::create({{"uid", pf::String::create("9")}}));
    defaults->setVUzudBindData(pf::String::create("bound"));
    defaults->commit();

    post("kDidSignOut");
    // A separate object reads the file of the standard defaults, so the checks see what was
    // written to disk and not merely values changed in memory.
    auto stored = pf::UserDefaults::createWithFile(pf::UserDefaults::standardPath());
    // The items are cleared in different ways: the three texts stay as empty strings, the account
    // info stays as an empty dictionary, and the bind data is removed altogether. Code that reads
    // them after a sign-out has to expect an empty value as well as an absent one.
    EXPECT_EQ(stored->stringForKey(ZRUserDefaultsManager::kMyAccountKey)->utf8(), "");
    EXPECT_EQ(stored->stringForKey(ZRUserDefaultsManager::kMyPasswordKey)->utf8(), "");
    EXPECT_EQ(stored->stringForKey(ZRUserDefaultsManager::kThirdPartyUserTypeKey)->utf8(), "");
    ASSERT_NE(stored->dictionaryForKey(ZRUserDefaultsManager::kThirdPartyAccountInfoKey), nullptr);
    EXPECT_TRUE(stored->dictionaryForKey(ZRUserDefaultsManager::kThirdPartyAccountInfoKey)->empty());
    EXPECT_EQ(stored->objectForKey(ZRUserDefaultsManager::kVUzudBindDataKey), nullptr);
    EXPECT_FALSE(ZRClient::sharedClient()->canSignInAutomatically());
    EXPECT_EQ(delegate->tabBarController(), nullptr);
    EXPECT_EQ(tabs->presentedViewController(), nullptr) << "the road goes with the tab bar";
    ASSERT_NE(delegate->bootNavigationController(), nullptr);
    EXPECT_EQ(root(), delegate->bootNavigationController().get());
    EXPECT_STREQ(delegate->bootNavigationController()->topViewController()->className(), "BootViewController");
    EXPECT_EQ(ZRAppIntroPanel::sharedPanel(), nullptr) << "the intro goes with the roots";
    // The presentation is checked from both ends: the tab bar no longer presents the road, and the
    // road no longer names a presenter.
    EXPECT_EQ(road->presentingViewController(), nullptr);
    // The destructor of the test class does not touch this shared factory, so the test takes its
    // own one out again.
    ZRRecordingScreenFactory::setShared(nullptr);
}

TEST_F(AppDelegateTest, TheSignInScreensReachTheRootsThroughTheApplicationsDelegate) {
    launchSignedOut();
    auto* loader = ZRAppRootLoader::current();
    // The cast gives the address of the loader base inside the delegate, which can differ from the
    // address of the delegate itself.
    ASSERT_EQ(loader, static_cast<ZRAppRootLoader*>(delegate.get()));
    auto boot = delegate->bootNavigationController();
    ASSERT_NE(boot, nullptr);
    // A sign-in done: the main UI replaces the boot screen and its pushed screens.
    boot->pushViewController(StandInScreen::make("LoginViewController"), false);
    fx.driver.drain();
    // The hub is still signed out here, and the tab bar is expected all the same: loadMainUI()
    // does not choose the root by the sign-in state, while loadUI() further down does.
    loader->loadMainUI();
    fx.driver.drain();
    ASSERT_NE(delegate->tabBarController(), nullptr);
    EXPECT_EQ(root(), delegate->tabBarController().get());
    EXPECT_EQ(delegate->bootNavigationController(), nullptr);
    EXPECT_TRUE(guideShown());
    // loadUI for a user the hub cannot sign in goes back to a new boot screen, the intro dropped.
    fx.signOut();
    loader->loadUI();
    fx.driver.drain();
    EXPECT_EQ(delegate->tabBarController(), nullptr);
    ASSERT_NE(delegate->bootNavigationController(), nullptr);
    // `boot` still holds the first controller, so a different pointer here proves that a new one
    // was made and the old one not brought back.
    EXPECT_NE(delegate->bootNavigationController(), boot);
    EXPECT_EQ(root(), delegate->bootNavigationController().get());
    EXPECT_EQ(ZRAppIntroPanel::sharedPanel(), nullptr);
}

TEST_F(AppDelegateTest, GoldenOfTheBootScreenPastTheIntroOfAFirstLaunch) {
    launchSignedOut();
    auto panel = ZRAppIntroPanel::sharedPanel();
    ASSERT_TRUE(introShown());
    // Jumps to the last page without animation. Pages lie side by side, one width each, so the
    // last begins at width times (pages - 1); at a width of 320, for example, a third page would
    // begin at 640.
    panel->scrollView()->setContentOffset(
        pf::CGPointMake(panel->scrollView()->bounds().size.width * (ZRAppIntroPanel::kNumberOfPages - 1), 0), false);
    // The page is worked out by hand after the jump, so the panel already counts itself on its
    // last page when the enter button is tapped.
    panel->calculateCurrentPage();
    fx.settle();
    fx.driver.tap(*panel->enterButton());
    // The test lets go of its own reference, so that it is not what keeps the panel alive when the
    // next check expects it to be gone.
    panel.reset();
    fx.settle();
    EXPECT_EQ(ZRAppIntroPanel::sharedPanel(), nullptr);
    // Entering is remembered in the defaults. The tab bar golden below stores this same value
    // before its launch to get a start without the intro.
    EXPECT_EQ(pf::UserDefaults::standard()->integerForKey(ZRAppIntroPanel::kDisplayedPageKey),
              ZRAppIntroPanel::kEnteredPage);
    ASSERT_NE(delegate->bootNavigationController(), nullptr);
    EXPECT_EQ(root(), delegate->bootNavigationController().get());
    fx.expectGoldens("AppDelegateBoot");
}

TEST_F(AppDelegateTest, GoldenOfTheTabBarWithABadgeUnderTheHomeGuide) {
    // The intro was entered on an earlier launch: only the guide covers the tab bar.
    pf::UserDefaults::standard()->setInteger(ZRAppIntroPanel::kEnteredPage, ZRAppIntroPanel::kDisplayedPageKey);
    launch();
    // The user whose counts are set next should be the one the sign-in leaves in place, so its
    // completion is waited for.
    ASSERT_TRUE(fx.driver.loop().runMainUntil([&] { return fx.signedIn(); }, 0));
    EXPECT_FALSE(introShown());
    ASSERT_TRUE(guideShown());
    auto user = ZRCoreServices::currentUser();
    ASSERT_TRUE(user);
    // The counts are written before the notification is posted, because an observer that reads
    // them on the post has to find the new values.
    user->setUnreadMessageCount(3);
    user->setNoticeCount(1);
    post(KMTabBarController::kUnreadMsgCountNotification);
    fx.settle();
    ASSERT_NE(delegate->tabBarController()->badge(), nullptr);
    EXPECT_FALSE(delegate->tabBarController()->badge()->isHidden());
    fx.expectGoldens("TabBarWithBadgeUnderGuide");
}

TEST_F(AppDelegateTest, StopForegroundAndResignActive) {
    launch();
    auto& app = pf::UIApplication::sharedApplication();
    const auto signIns = fx.appServer.frames(ShellScreenFixture::kSignInCommand).size();
    // A badge of 5 and a running download give each transition something to change: resigning
    // active may stop the download but has to leave the badge, which entering the background then
    // clears.
    app.setApplicationIconBadgeNumber(5);
    ZRPlayerView::playMovieWithURLString(fx.pictureServer.url("/v/1.mp4"), nullptr,
                                         delegate->tabBarController()->view().get());
    ASSERT_TRUE(ZRPlayerView::existingSharedPlayer()->isDownloading());
    app.resignActive();
    EXPECT_FALSE(ZRPlayerView::existingSharedPlayer()->isDownloading()) << "resigning active stops the player";
    EXPECT_EQ(app.applicationIconBadgeNumber(), 5) << "and nothing else";
    app.enterBackground();
    EXPECT_EQ(app.applicationIconBadgeNumber(), 0);
    // The counter is a running total for the whole test: 1 here, 2 after the direct call to the
    // delegate, 3 after the second enterBackground() and 4 after terminate(). Returning to the
    // foreground adds nothing.
    EXPECT_EQ(app.localNotificationsCancelled(), 1);
    // The network centre has a thread of its own, so the disconnection is waited for on the main
    // loop and not expected at once.
    EXPECT_TRUE(
        fx.driver.loop().runMainUntil([] { return NFNetworkCenter::sharedCenter()->disconnectedManually(); }, 0));
    const auto task = delegate->backgroundTaskID();
    EXPECT_NE(task, pf::UIBackgroundTaskInvalid);
    // A second entry without a foreground in between begins no second task.
    delegate->applicationDidEnterBackground(app);
    // The id has to stay the same: if a second task replaced it, the first would no longer be
    // known to the delegate, which could then not end it.
    EXPECT_EQ(delegate->backgroundTaskID(), task);
    EXPECT_EQ(app.backgroundTasks().size(), 1u);
    EXPECT_EQ(app.localNotificationsCancelled(), 2);

    app.enterForeground();
    // The task ends with the return to the foreground, and the field goes back to the invalid id,
    // which is what lets the next entry into the background begin a new one.
    EXPECT_EQ(delegate->backgroundTaskID(), pf::UIBackgroundTaskInvalid);
    EXPECT_TRUE(app.backgroundTasks().empty());
    EXPECT_TRUE(fx.driver.loop().runMainUntil(
        [&] { return fx.appServer.frames(ShellScreenFixture::kSignInCommand).size() > signIns; }, 0))
        << "the foreground signs in again";

    // The system's time runs out: the task ends and the field is reset.
    app.enterBackground();
    EXPECT_NE(delegate->backgroundTaskID(), pf::UIBackgroundTaskInvalid);
    app.expireBackgroundTasks();
    EXPECT_EQ(delegate->backgroundTaskID(), pf::UIBackgroundTaskInvalid);
    EXPECT_TRUE(app.backgroundTasks().empty());
    app.enterForeground();
    // The badge was cleared by the earlier background entries, so it is set again to give
    // terminate() something to clear.
    app.setApplicationIconBadgeNumber(3);
    app.terminate();
    EXPECT_EQ(app.applicationIconBadgeNumber(), 0);
    EXPECT_EQ(app.localNotificationsCancelled(), 4);
}

TEST_F(AppDelegateTest, TheVersionOfferAndItsStoreButton) {
    pf::InfoKey installed("CFBundleVersion", "1.9");
    launch();
    std::vector<std::string> opened;
    pf::OtherApps::registerApp("itms-apps", [&](const std::string& url) { opened.push_back(url); });
    struct Case {
        const char* version;
        bool offered;
    } cases[] = {{"1.9", false}, {"1.10", true},  {"1.8.9", false}, {"2", true},     {"1.9.0.1", true},
                 {"", false},    {"1..2", false}, {"a.b", false},   {nullptr, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version ? c.version : "(none)");
        // For the case without a version the response carries an unrelated key only, so the
        // version is truly absent and not just empty.
        auto response = pf::Dictionary::create({{"detail", pf::String::create("d")}});
        if (c.version) {
            response = pf::Dictionary::create(
                {{"version", pf::String::create(c.version)}, {"description", pf::String::create("New faces")}});
        }
        auto reply = ZRPacketRecvBase::createWithDictionary<ZRPacketCheckVersionRecv>(pf::Dictionary::create(
            {{"response_header", pf::Dictionary::create({{"status", pf::Number::numberWithInt(0)}})},
             {"response", response}}));
        ASSERT_NE(reply, nullptr);
        post("kCheckVersionOK", reply);
        EXPECT_EQ(pf::UIAlertView::frontAlert() != nullptr, c.offered);
        if (pf::UIAlertView::frontAlert()) {
            auto alert = fx.driver.alert();
            EXPECT_EQ(alert.alert->title(), pf::localizedString("NEW_VERSION_TITLE"));
            EXPECT_EQ(alert.alert->message(), "New faces");
            // Choosing "later" also closes the alert. Left open, it would still be in front in the
            // next case and make a version that is not offered look offered.
            alert.tap(pf::localizedString("PROMPT_LATER"));
        }
    }
    EXPECT_TRUE(opened.empty());
    // This reply has no description, so it also shows that the offer does not depend on one.
    auto reply = ZRPacketRecvBase::createWithDictionary<ZRPacketCheckVersionRecv>(
        pf::Dictionary::create({{"response_header", pf::Dictionary::create({{"status", pf::Number::numberWithInt(0)}})},
                                {"response", pf::Dictionary::create({{"version", pf::String::create("3.0")}})}}));
    post("kCheckVersionOK", reply);
    ASSERT_NE(pf::UIAlertView::frontAlert(), nullptr);
    fx.driver.alert().tap(pf::localizedString("UPDATE_NOW"));
    fx.driver.drain();
    EXPECT_EQ(opened, std::vector<std::string>{"itms-apps://" + pf::Bundle::main()->infoString("KMAppStoreHost") +
                                               "/app/id" + pf::Bundle::main()->infoString("KMAppStoreIdentifier")});
}

TEST_F(AppDelegateTest, TheTokenIsBoundAndPushesReportByApplicationState) {
    launch();
    // The bind of the fixture's own sign-in went out before the server answered binds: it times out first.
    fx.driver.advance(30);
    ASSERT_TRUE(fx.driver.loop().runMainUntil([&] { return fx.signedIn(); }, 0));
    const auto binds = fx.appServer.frames(ZRCommand::UploadDeviceToken).size();
    // The length is given because the token contains a zero byte, at which a plain literal would
    // end after two bytes. Each byte becomes two upper-case hex digits with the leading zero kept:
    // 01, AB, 00 and FF give "01AB00FF".
    EXPECT_TRUE(fx.driver.deliverDeviceToken(std::string("\x01\xab\x00\xff", 4)));
    // The message lists every frame the app server received. It is built only when the wait fails,
    // since the assertion evaluates what is streamed into it just in that case.
    ASSERT_TRUE(waitForFrames(ZRCommand::UploadDeviceToken, binds + 1)) << [&] {
        std::string all;
        for (const auto& f : fx.appServer.frames())
            all += std::to_string(f.command) + " " + f.body + "\n";
        return all;
    }();
    EXPECT_EQ(fx.appServer.frames(ZRCommand::UploadDeviceToken).back().body, R"({"deviceToken":"01AB00FF"})");
    // An empty token is not passed on: the binding stays.
    EXPECT_TRUE(fx.driver.deliverDeviceToken(""));
    fx.driver.advance(1);
    EXPECT_EQ(fx.appServer.frames(ZRCommand::UploadDeviceToken).size(), binds + 1);
    EXPECT_EQ(ZRDeviceTokenModel::sharedModel()->latestDeviceToken(), std::optional<std::string>("01AB00FF"));

    auto& app = pf::UIApplication::sharedApplication();
    auto payload = pf::Dictionary::create({{"type", pf::String::create("1")}, {"videoId", pf::String::create("5")}});
    fx.driver.deliverRemoteNotification(payload);
    EXPECT_FALSE(ZRDeviceTokenModel::sharedModel()->needsReport()) << "active: nothing";
    app.resignActive();
    fx.driver.deliverRemoteNotification(payload);
    EXPECT_TRUE(waitForFrames(ZRCommand::ReportAPNS, 1)) << "inactive, signed in: reported at once";
    app.enterForeground();

    // Signed out, an opening waits for the next sign-in: only the states other than active mark it.
    fx.signOut();
    struct Case {
        pf::UIApplicationState state;
        bool marked;
    } cases[] = {{pf::UIApplicationStateActive, false},
                 {pf::UIApplicationStateInactive, true},
                 {pf::UIApplicationStateBackground, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        // Each round starts with a new model, so a mark set in one state cannot be taken for the
        // result of the next.
        ZRDeviceTokenModel::resetSharedModel();
        if (c.state == pf::UIApplicationStateInactive) {
            app.resignActive();
        } else if (c.state == pf::UIApplicationStateBackground) {
            app.enterBackground();
        }
        ASSERT_EQ(app.applicationState(), c.state);
        // The opening is marked by the application state and not by the payload: the two marking
        // states get none, while the active state gets a complete one and still marks nothing.
        fx.driver.deliverRemoteNotification(c.marked ? nullptr : payload);
        EXPECT_EQ(ZRDeviceTokenModel::sharedModel()->needsReport(), c.marked);
        app.enterForeground();
    }
    // The total is still the one report sent while signed in, so none of the signed-out openings
    // sent anything.
    EXPECT_EQ(fx.appServer.frames(ZRCommand::ReportAPNS).size(), 1u);
}

TEST_F(AppDelegateTest, AURLGoesToTheLoginModule) {
    launch();
    // The library is registered under the class name the login module looks up, and
    // resetSocialKit() removes it after the test.
    auto qq = std::make_shared<QQClientLibrary>();
    pf::ClassRegistry::registerClass(VDSocialZozirovOAuthClass::kClassName, qq);
    auto& app = pf::UIApplication::sharedApplication();
    const std::string url = std::string("zozirov") + kQQAppId + "://qzapp/mqzone/0?x=1";
    EXPECT_FALSE(delegate->applicationOpenURL(app, url, "com.example.qq", nullptr)) << "no login waits for it";
    // A QQ login handed to the QQ app waits for its way back.
    VDSocialConfig::currentConfig()->handleApp = VDSocialHandleAppQQLogin;
    EXPECT_TRUE(delegate->applicationOpenURL(app, url, "com.example.qq", nullptr));
    // Exactly one URL is recorded for two calls, so the first, made while no login was waiting,
    // did not reach the library at all.
    EXPECT_EQ(qq->urls, std::vector<std::string>{url});
}

TEST_F(AppDelegateTest, KeyboardValuesFollowTheNotificationsThatCarryThem) {
    launch();
    EXPECT_EQ(gKeyboardAnimationCurve, 7);
    EXPECT_EQ(gKeyboardAnimationDuration, 0.25);
    // A notification without user info and one with an empty dictionary both have to leave the
    // values of the start-up in place.
    post(pf::UIKeyboardWillShowNotification);
    post(pf::UIKeyboardWillShowNotification, nullptr, pf::Dictionary::create({}));
    EXPECT_EQ(gKeyboardAnimationCurve, 7);
    EXPECT_EQ(gKeyboardAnimationDuration, 0.25);
    post(pf::UIKeyboardWillShowNotification, nullptr,
         pf::Dictionary::create({{pf::UIKeyboardAnimationCurveUserInfoKey, pf::Number::numberWithInt(3)}}));
    // Each value is taken by itself: with just a curve in the user info, the curve becomes 3 and
    // the duration keeps its 0.25.
    EXPECT_EQ(gKeyboardAnimationCurve, 3);
    EXPECT_EQ(gKeyboardAnimationDuration, 0.25);
    post(pf::UIKeyboardWillShowNotification, nullptr,
         pf::Dictionary::create({{pf::UIKeyboardAnimationCurveUserInfoKey, pf::Number::numberWithInt(1)},
                                 {pf::UIKeyboardAnimationDurationUserInfoKey, pf::Number::numberWithDouble(0.4)}}));
    EXPECT_EQ(gKeyboardAnimationCurve, 1);
    EXPECT_EQ(gKeyboardAnimationDuration, 0.4);
}

TEST_F(AppDelegateTest, TheBarLookBySystemVersionAndAZeroScreen) {
    // System 7.0 tints the bar itself, while 6.1 gets a background image instead. The screen of 0
    // x 0 checks that the start-up gets through without a size and makes a window just as empty.
    struct Case {
        const char* system;
        double width, height;
        bool barTint;
    } cases[] = {{"7.0", 320, 568, true}, {"6.1", 320, 568, false}, {"7.0", 0, 0, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.system) + " " + std::to_string(int(c.width)));
        // Works on a copy of the current profile, so everything but the version and the screen
        // size stays as the fixture's phone has it. It is set before launch(), since the start-up
        // reads it.
        pf::DeviceProfile profile = *pf::DeviceProfile::current();
        profile.systemVersion = c.system;
        profile.screenWidth = c.width;
        profile.screenHeight = c.height;
        pf::DeviceProfile::setCurrent(profile);
        // The appearance is shared by all bars and outlives a round. Without this reset, the bar
        // tint of the 7.0 round would still be there when the 6.1 round expects none.
        pf::UINavigationBar::resetAppearance();
        launch();
        const auto& look = pf::UINavigationBar::appearance();
        EXPECT_EQ(look.tintColor, std::optional<pf::UIColor>(gColorAccent));
        if (c.barTint) {
            EXPECT_EQ(look.barTintColor, std::optional<pf::UIColor>(gColorAccent));
            EXPECT_TRUE(look.backgroundImages.empty());
        } else {
            EXPECT_EQ(look.barTintColor, std::nullopt);
            ASSERT_EQ(look.backgroundImages.count(pf::UIBarMetricsDefault), 1u);
            auto image = look.backgroundImages.at(pf::UIBarMetricsDefault);
            ASSERT_NE(image, nullptr);
            EXPECT_EQ(image->capInsets(), pf::UIEdgeInsetsMake(0, 1, 0, 0));
        }
        EXPECT_EQ(delegate->window()->frame(),
                  pf::CGRectMake(0, 0, static_cast<pf::CGFloat>(c.width), static_cast<pf::CGFloat>(c.height)));
        // Each round launches a new delegate and the destructor clears only the last one, so every
        // round takes down its own window before the next launch.
        delegate->window()->setRootViewController(nullptr);
        delegate->window()->setHidden(true);
    }
}

} // namespace
