// The shared start-up: every slot the lower libraries leave to the app is filled, the adapters answer through the
// SDKs and the alert views, and the application delegate launches on it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/main/startup/ZRAppScreenFactory.h"
#include "app/main/startup/ZRAppStartup.h"
#include "app/main/tests/LaunchHosts.h"
#include "app/recording/ZRRecordingScreens.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/UITabBar+ZR.h"
#include "app/shell/ZRShellServices.h"
#include "core/client/ZRCloudSDKInterface.h"
#include "core/client/ZRSocialAuthorizationInterface.h"
#include "core/model/ZRUser.h"
#include "core/services/ZRAlertInterface.h"
#include "core/services/ZRCoreServices.h"
#include "core/services/ZRWebImageCacheInterface.h"
#include "core/settings/ZRUserDefaultsManager.h"
#include "feed/pages/home/KMFeedPageScreens.h"
#include "http/HTAuthenticationDialog.h"
#include "media/transfer/ZRShareInterface.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/FileUtil.h"
#include "platform/net/ReachabilitySource.h"
#include "platform/testing/FakeAppServer.h"
#include "platform/testing/FakeHttpServer.h"
#include "platform/foundation/InfoKey.h"
#include "platform/testing/RunLoopDriver.h"
#include "platform/testing/TempHome.h"
#include "platform/ui/base/TextMeasurer.h"
#include "platform/ui/graphics/PangoTextMeasurer.h"
#include "platform/ui/kit/UIAlertView.h"
#include "platform/ui/kit/UIApplication.h"
#include "platform/ui/kit/UITabBar.h"
#include "platform/ui/kit/UIWindow.h"
#include "platform/ui/testing/UIDriver.h"
#include "sdk/analytics/telvan/TVStat.h"
#include "sdk/analytics/telvan/TVStatUpdateAlert.h"
#include "sdk/cloud/core/Nimbra.h"
#include "sdk/cloud/stats/ApiBehavior.h"
#include "sdk/qq/Login/ZCAlertPresenter.h"
#include "sdk/social/config/VDSocialConfig.h"
#include "sdk/social/core/VDSocialError.h"
#include "sdk/social/module/NimbraAuthorization.h"
#include "sdk/social/share/VDSocialShareSDK_mbaas.h"

namespace {

// A fresh home, an app server and the SDK hosts on loopback, a network that is down (nothing leaves for the SDKs'
// services), and the driver.
class ZRAppStartupTest : public ::testing::Test {
protected:
    ZRAppStartupTest() {
        // Flags of 0 mean that no network is reachable; tests that need one inject another source.
        pf::ReachabilitySource::setShared(std::make_shared<pf::InjectedReachabilitySource>(0));
        TVStat::resetForTesting();
    }
    // The root controller is released and open alerts are dropped before the loop is drained, so
    // that the last work runs without screens; only then do the shared settings go back.
    ~ZRAppStartupTest() override {
        if (delegate && delegate->window()) {
            delegate->window()->setRootViewController(nullptr);
            delegate->window()->setHidden(true);
        }
        pf::UIAlertView::reset();
        driver.drain();
        pf::ReachabilitySource::setShared(nullptr);
        TVStat::resetForTesting();
    }

    // Built before the driver, so that the Info keys already point at loopback when a test
    // launches the app.
    apptest::LaunchHosts hosts;
    pf::UIDriver driver;
    std::shared_ptr<AppDelegate> delegate;
};

// Checks the slots in two steps, because some are filled by the start-up itself and others only as
// the launch creates their owners.
TEST_F(ZRAppStartupTest, NoSlotIsLeftEmptyOnceTheAppHasLaunched) {
    ZRAppStartup::run();
    // The cast tells the real measurer from a default one, which a plain null check could not do
    // on a reference.
    EXPECT_NE(dynamic_cast<pf::PangoTextMeasurer*>(&pf::TextMeasurer::shared()), nullptr);
    auto screens = ZRShellServices::screenFactory();
    // The factory is dereferenced throughout the next lines, so the test stops here if it is of
    // another type.
    ASSERT_NE(std::dynamic_pointer_cast<ZRAppScreenFactory>(screens), nullptr);
    // The real screens of the subsystems above the shell.
    EXPECT_STREQ(screens->makeHomeScreen()->className(), "KMHomeViewController");
    EXPECT_STREQ(screens->makeMineScreen()->className(), "KMMineViewController");
    EXPECT_STREQ(screens->makeTermsScreen()->className(), "TermsViewController");
    // A round trip: the screen made for user 21 must give that same user back through
    // userOfUserCenter.
    auto other = screens->makeOtherUserCenter(ZRUser::initWithUserId(21));
    ASSERT_NE(other, nullptr);
    EXPECT_STREQ(other->className(), "OtherUserCenterViewController");
    ASSERT_NE(screens->userOfUserCenter(*other), nullptr);
    EXPECT_EQ(screens->userOfUserCenter(*other)->userId(), 21u);
    EXPECT_NE(std::dynamic_pointer_cast<KMFeedPageScreens>(KMFeedScreens::shared()), nullptr);
    // Before the launch: what the start-up registers itself.
    EXPECT_NE(ZRCoreServices::cloudSDK(), nullptr);
    EXPECT_NE(ZRCoreServices::alertPresenter(), nullptr);
    EXPECT_NE(ZRCoreServices::webImageCache(), nullptr);
    EXPECT_NE(ZRCoreServices::musicManager(), nullptr);
    EXPECT_NE(ZRCoreServices::videoTransferManager(), nullptr);
    EXPECT_NE(ZRCoreServices::transferItemFactory(), nullptr);
    EXPECT_NE(ZRCoreServices::pictureCodec(), nullptr);
    // Also shows that the app's pictures can be found and decoded, since the image itself is
    // checked and not only the slot.
    EXPECT_NE(ZRCoreServices::imageNamed("mine_icon_avatar.png").image, nullptr);
    EXPECT_NE(HTAuthenticationDialog::presenter(), nullptr);
    EXPECT_NE(TVStatUpdateAlertPresenter::shared(), nullptr);
    EXPECT_NE(ZCAlertPresenter::shared(), nullptr);
    EXPECT_NE(ZRShareInterface::shared(), nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<ZRRecordingScreens>(ZRRecordingScreenFactory::shared()), nullptr);
    // The tab bars keep the main tab bar's own bar in front of the items they add.
    auto bar = pf::UIView::create<pf::UITabBar>(pf::CGRectMake(0, 0, 320, 49));
    auto custom = pf::UIView::create<pf::UIView>(bar->bounds());
    // The tag alone marks the view to keep in front; it is set before the view is added.
    custom->setTag(UITabBar_ZR::kFrontViewTag);
    bar->addSubview(custom);
    bar->addSubview(pf::UIView::create<pf::UIView>(pf::CGRectMake(0, 0, 80, 49)));
    // In plain adding order the untagged view would be last. The custom one is still at the back
    // of the list, which is the front on screen, so the start-up's hook on the tab bar has worked.
    EXPECT_EQ(bar->subviews().back(), custom);
    // These classes are looked up by name at run time, so a missing registration would show only
    // when a login or a share needs one.
    for (const char* name : {"NimbraAuthorization", "NimbraShare", VDSocialShareSDK_mbaas::kClassName, "ZozirovOAuth",
                             "QQApi", "SendMessageToQQReq", "VDSocialAuthViewController"}) {
        EXPECT_NE(pf::ClassRegistry::classNamed(name), nullptr) << name;
    }
    // The SDK object is there already, but its login module is not: a caller must ask again after
    // the launch and not keep this null.
    EXPECT_EQ(ZRCoreServices::cloudSDK()->getAuthorization(), nullptr) << "idle: the SDK has no key before the launch";
    // Asking for the manager above must not have created its folder.
    EXPECT_FALSE(pf::FileUtil::exists(hosts.home.caches() + "/musics"))
        << "idle: no music manager before its first use";

    delegate = std::make_shared<AppDelegate>();
    // From here on the slots that depend on the launch are expected to be filled.
    driver.launch(delegate);
    // After it: what the client hub, the globals and the location service register as the launch makes them.
    EXPECT_NE(ZRCoreServices::clientHub(), nullptr);
    EXPECT_NE(ZRCoreServices::deviceTokenBinding(), nullptr);
    EXPECT_NE(ZRCoreServices::messageDatabase(), nullptr);
    EXPECT_NE(ZRCoreServices::listModelFactory(), nullptr);
    EXPECT_NE(ZRCoreServices::recordFactory(), nullptr);
    EXPECT_NE(ZRCoreServices::positionSource(), nullptr);
    EXPECT_NE(ZRCoreServices::messageSound(), nullptr);
    // Asked for anew, since the answer before the launch was null.
    auto authorization = ZRCoreServices::cloudSDK()->getAuthorization();
    ASSERT_NE(authorization, nullptr) << "the cloud SDK now hands out its login module";
    // The home is fresh, so no platform has a stored login yet.
    EXPECT_FALSE(authorization->isAuthorizationInfoValidWithPlatform("sinaweibo"));

    // The push switch reaches the application through the registrar.
    auto& app = pf::UIApplication::sharedApplication();
    // Switched off first, so that the 7 read after switching on cannot be left over from the
    // launch; each change must reach the application at once, with no loop run between.
    ZRUserDefaultsManager::sharedInstance()->setAPNSEnabled(false);
    EXPECT_EQ(app.enabledRemoteNotificationTypes(), 0u);
    ZRUserDefaultsManager::sharedInstance()->setAPNSEnabled(true);
    EXPECT_EQ(app.enabledRemoteNotificationTypes(), 7u);
}

// Two adapters share one launch: first the alerts with their button indexes, then the share calls
// with the network down.
TEST_F(ZRAppStartupTest, AlertsReportTheirButtonsAndSharingWithoutNetworkFails) {
    ZRAppStartup::run();
    delegate = std::make_shared<AppDelegate>();
    driver.launch(delegate);

    std::vector<int> dismissed;
    ZRCoreServices::alertPresenter()->showAlertWithDismissHandler("Title", "Message", "OK",
                                                                  [&](int index) { dismissed.push_back(index); });
    // Shown second, so it lies over the first alert and has to be closed before that one can be
    // tapped.
    ZRCoreServices::alertPresenter()->showAlert("Plain", "", "OK");
    ASSERT_NE(pf::UIAlertView::frontAlert(), nullptr);
    EXPECT_EQ(pf::UIAlertView::frontAlert()->title(), "Plain");
    // This tap closes "Plain", which has no handler; the next one closes "Title", whose handler
    // gets 0. The list therefore holds a single 0 and not two.
    driver.alert().tap("OK");
    ASSERT_NE(pf::UIAlertView::frontAlert(), nullptr);
    driver.alert().tap("OK");
    EXPECT_EQ(dismissed, std::vector<int>{0});

    std::vector<int> tapped;
    // The four texts are title, message, cancel button and other button, so "Later" has index 0
    // and "Update" index 1.
    TVStatUpdateAlertPresenter::shared()->show({"New version", "Faster", "Later", "Update"},
                                               [&](int index) { tapped.push_back(index); });
    ASSERT_NE(pf::UIAlertView::frontAlert(), nullptr);
    EXPECT_EQ(pf::UIAlertView::frontAlert()->message(), "Faster");
    driver.alert().tap("Update");
    // An alert is gone after one tap, so the offer is shown again to try its other button.
    TVStatUpdateAlertPresenter::shared()->show({"New version", "Faster", "Later", "Update"},
                                               [&](int index) { tapped.push_back(index); });
    driver.alert().tap("Later");
    // In the order of the taps: "Update" gave 1, then "Later" gave 0.
    EXPECT_EQ(tapped, (std::vector<int>{1, 0}));

    // All three listeners of both calls write into this one list, so a stray cancel or success, or
    // a second answer, would break the comparison.
    std::vector<std::string> outcome;
    ZRShareContent content;
    content.title = "A title";
    content.url = "http://example.test/v/1";
    content.imageUrl = "http://example.test/v/1.jpg";
    // The list form and the single form are separate methods of the adapter, so both are tried.
    ZRShareInterface::shared()->shareToCommunitiesWithPlatforms(
        {"sinaweibo"}, content, [&] { outcome.push_back("cancel"); },
        [&](int code, const std::string& message) { outcome.push_back(std::to_string(code) + " " + message); },
        [&] { outcome.push_back("done"); });
    ZRShareInterface::shared()->shareWithPlatform(
        "weixin_timeline", content, 2, false, [&] { outcome.push_back("cancel"); },
        [&](int code, const std::string& message) { outcome.push_back(std::to_string(code) + " " + message); },
        [&] { outcome.push_back("done"); });
    // An answer may come after the call has returned; the loop is drained before the list is read.
    driver.drain();
    // One failure for each call and nothing else, in the adapter's own words and not with a
    // platform's error.
    EXPECT_EQ(outcome, (std::vector<std::string>{"-1 share failed", "-1 share failed"}));
}

// Online, a single share as the activity cell makes it (a failure listener only) reaches the platform's share
// component, which says why it cannot go: WeChat or QQ is not installed, no login to Sina Weibo.
TEST_F(ZRAppStartupTest, AnOnlineSingleShareSaysTheTargetAppIsNotInstalled) {
    // Replaces the fixture's dead network before the start-up, so that the launch is online too.
    pf::ReachabilitySource::setShared(std::make_shared<pf::InjectedReachabilitySource>(pf::kReachabilityFlagsReachable));
    ZRAppStartup::run();
    delegate = std::make_shared<AppDelegate>();
    driver.launch(delegate);
    ZRShareContent content;
    content.title = "A title";
    content.url = "http://example.test/v/1";
    std::vector<std::string> outcome;
    // Five platforms over three components: two for WeChat, two for QQ, and Sina Weibo for the
    // open API.
    for (const char* platform : {"weixin_timeline", "weixin_session", "qqdenglu", "qqfriend", "sinaweibo"}) {
        // Cancel and result are left out on purpose: the share must still go through to the
        // component and come back as a failure.
        ZRShareInterface::shared()->shareWithPlatform(
            platform, content, 2, false, nullptr,
            [&](int code, const std::string& message) { outcome.push_back(std::to_string(code) + " " + message); },
            nullptr);
        // Drained in each round, so the answers stand in the order of the platforms.
        driver.drain();
    }
    // The expected text is built as the listener builds it: code, a space, message.
    const std::string wx = std::string("1003 ") + VDSocialError::kMessageWeixinNotInstalled;
    const std::string qq = std::string("1006 ") + VDSocialError::kMessageQQNotInstalled;
    // Sina Weibo goes through the open API with the stored login: without one, nothing goes out.
    const std::string weibo = std::string("102 ") + VDSocialError::kMessageInvalidToken;
    // Both WeChat targets give 1003, although only one of them also needs a recent version: the
    // check for the installed app comes first.
    EXPECT_EQ(outcome, (std::vector<std::string>{wx, wx, qq, qq, weibo}));
}

// Plays the platform's part by calling the module's own callbacks, and checks what passes through
// the adapter in both directions.
TEST_F(ZRAppStartupTest, TheClientsAuthorizeCallReachesTheLoginModuleAndItsAnswersComeBack) {
    ZRAppStartup::run();
    delegate = std::make_shared<AppDelegate>();
    driver.launch(delegate);
    // Set after the launch, so only the login calls below see a network; the launch itself ran
    // without one.
    pf::ReachabilitySource::setShared(std::make_shared<pf::InjectedReachabilitySource>(pf::kReachabilityFlagsReachable |
                                                                                       pf::kReachabilityFlagsIsDirect));
    auto authorization = ZRCoreServices::cloudSDK()->getAuthorization();
    ASSERT_NE(authorization, nullptr);
    // The concrete module behind the adapter is needed for its callbacks and for a look at the
    // request it built.
    auto module = std::dynamic_pointer_cast<NimbraAuthorization>(Nimbra::getAuthorization());
    ASSERT_NE(module, nullptr);
    // Puts the platform on the list of those that can log in before the first call.
    VDSocialConfig::currentConfig()->supportPlatforms[kVDSAuthPlatform] = {kVDSPlatformVadez};

    std::vector<std::string> answers;
    // Every login of this part uses the same recording listeners, so the list shows which one was
    // called and how often.
    auto authorize = [&](const std::optional<std::string>& scope) {
        authorization->authorizeWithPlatform(
            kVDSPlatformVadez, scope, 2, false, [&] { answers.push_back("cancel"); },
            [&](int code, const std::string& message) { answers.push_back(std::to_string(code) + " " + message); },
            [&] { answers.push_back("result"); });
    };
    // One scope text goes to the module as its list of one.
    struct ScopeCase {
        std::optional<std::string> scope;
        // The text that the request parameter must end with.
        const char* sent;
    } scopes[] = {{std::string("all"), "scope:all"}, {std::nullopt, "scope:"}};
    for (const auto& c : scopes) {
        SCOPED_TRACE(c.sent);
        authorize(c.scope);
        // Stops here if no login was started, since the request is read through this pointer next.
        ASSERT_NE(module->auth()->action(), nullptr);
        const auto sent = module->auth()->action()->requestParam().value_or("");
        // Compares only the tail: for "scope:all" the last 9 characters, for "scope:" the last 6.
        // The second case thus shows that nothing follows the colon when no scope was given.
        EXPECT_EQ(sent.substr(sent.size() - std::string(c.sent).size()), c.sent) << sent;
        // Ends this login before the next round starts another, and adds one "cancel" to the
        // answers.
        module->onCancel();
    }
    // One cancel for each of the two rounds.
    EXPECT_EQ(answers, (std::vector<std::string>{"cancel", "cancel"}));

    // Each answer of the module reaches its listener, the platform's user as a plain result.
    answers.clear();
    authorize(std::nullopt);
    // Filled by hand with a token and the platform, in place of an answer from the service.
    auto response = std::make_shared<NimbraAuthorizeResponse>();
    response->accessToken = "token";
    response->platform = kVDSPlatformVadez;
    // Reaches the caller as a bare "result": the adapter drops the user that the module passes.
    module->onCompleteWithResponse(response);
    authorize(std::nullopt);
    // Code and message come through unchanged.
    module->onErrorCode(21330, "access denied");
    module->onCompleteWithResponse(response); // no second answer
    // Three callbacks but two answers: the response after the error belongs to a login that has
    // already ended.
    EXPECT_EQ(answers, (std::vector<std::string>{"result", "21330 access denied"}));

    // Listeners left out are answered by nothing; the module still takes the call.
    authorization->authorizeWithPlatform(kVDSPlatformVadez, std::nullopt, 2, false, nullptr, nullptr, nullptr);
    // Each of the three kinds of answer is sent once to a login without listeners; the adapter's
    // wrappers must take it and call nothing.
    module->onCancel();
    authorization->authorizeWithPlatform(kVDSPlatformVadez, std::nullopt, 2, false, nullptr, nullptr, nullptr);
    module->onErrorCode(1, "x");
    // A new login before each answer, because the previous answer has ended the one before.
    authorization->authorizeWithPlatform(kVDSPlatformVadez, std::nullopt, 2, false, nullptr, nullptr, nullptr);
    module->onCompleteWithResponse(response);
    // Runs what the answers may have queued while the test's objects are still alive.
    driver.drain();
}

} // namespace
