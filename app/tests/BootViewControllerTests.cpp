#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/globals/ZRGlobals.h"
#include "app/signin/BootViewController.h"
#include "app/signin/LoginViewController.h"
#include "app/signin/RegisterViewController.h"
#include "app/tests/SignInTestSupport.h"
#include "core/chat/ZRChatServices.h"
#include "core/client/ZRClient.h"
#include "core/client/ZRCloudSDKInterface.h"
#include "core/client/ZRSocialAuthorizationInterface.h"
#include "core/services/ZRCoreServices.h"
#include "platform/base/OperationQueue.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/Literals.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/testing/FakeHttpServer.h"
#include "platform/foundation/InfoKey.h"
#include "platform/ui/base/UIStringDrawing.h"
#include "platform/ui/kit/UIButton.h"
#include "platform/ui/kit/UIImageView.h"
#include "platform/ui/kit/UILabel.h"
#include "platform/ui/kit/UINavigationBar.h"
#include "platform/ui/kit/UINavigationController.h"
#include "sdk/cloud/core/Nimbra.h"
#include "sdk/cloud/core/NimbraDomainManager.h"
#include "sdk/cloud/core/NimbraImpl.h"
#include "sdk/cloud/stats/VUzudStatisticsManager.h"
#include "sdk/cloud/stats/VUzudStatisticsPoster.h"
#include "sdk/social/api/VDSocialAPIRequest.h"
#include "sdk/social/config/VDSocialConfig.h"
#include "sdk/social/store/VDSocialUserInfo.h"
#include "sdk/social/store/VDSocialUserVector.h"
#include "sdk/social/core/VDSocialDeployment.h"
#include "sdk/social/login/VDSocialAuthPage.h"
#include "sdk/social/module/NimbraAuthorization.h"
#include "sdk/social/module/NimbraShare.h"

using pf::FakeHttpServer;

namespace {

constexpr const char* kPublicBase = "http://cdn.example.test/public/";

// The social login's web page, shown and left open: the test answers for the platform through the module.
class OpenPage : public VDSocialAuthPage {
public:
    void show(bool, std::function<void()>) override {}
};
class OpenPageClass : public VDSocialAuthPageClass {
public:
    std::shared_ptr<VDSocialAuthPage> initWithPlatformType(const std::string& platform,
                                                           const std::optional<std::vector<std::string>>&,
                                                           VDSocialResult) override {
        platforms.push_back(platform);
        return std::make_shared<OpenPage>();
    }
    std::vector<std::string> platforms;
};

// The client core's view of the cloud SDK, over the login module.
class CloudSDKOverModule : public ZRCloudSDKInterface,
                           public ZRSocialAuthorizationInterface,
                           public std::enable_shared_from_this<CloudSDKOverModule> {
public:
    std::shared_ptr<ZRSocialAuthorizationInterface> getAuthorization() override { return shared_from_this(); }
    bool isAuthorizationInfoValidWithPlatform(const std::string& platform) override {
        auto module = std::dynamic_pointer_cast<NimbraAuthorization>(Nimbra::getAuthorization());
        return module && module->isAuthorizationInfoValidWithPlatform(platform);
    }
    bool clearAllAuthorizationInfo() override {
        auto module = std::dynamic_pointer_cast<NimbraAuthorization>(Nimbra::getAuthorization());
        return module && module->clearAllAuthorizationInfo();
    }
};

// The boot screen as the root of the boot navigation, the social SDKs set up as the start-up sets them, their hosts
// on loopback.
class BootTest : public signintest::SignInTest {
protected:
    BootTest() {
        sdkServer.setDefaultHandler(
            [](const FakeHttpServer::Request&) { return FakeHttpServer::Response::text(200, "{}"); });
        VUzudStatisticsManager::resetSharedInstance();
        pf::UserDefaults::standard()->setString("trigger", VUzudStatisticsManager::kFirstTriggerKey);
        nimbra::resetNimbraKeys();
        VDSocialConfig::destroyConfig();
        VDSocialUserVector::destroyUserVector();
        VDSocialAPIRequest::destroyAPIRequest();
        Nimbra::initWithApiKey(std::string("boot-key"));
        NimbraAuthorization::registerModuleClass();
        NimbraShare::registerModuleClass();
        pf::ClassRegistry::registerClass(VDSocialAuthPageClass::kPhoneClassName, pages);
        auth = std::dynamic_pointer_cast<NimbraAuthorization>(Nimbra::getAuthorization());
        share = std::dynamic_pointer_cast<NimbraShare>(Nimbra::getShare());
        share->setSupportPlatforms(std::vector<std::string>{"sinaweibo", "qqdenglu"});
        auto config = VDSocialConfig::currentConfig();
        config->supportPlatforms[kVDSAuthPlatform] = {"sinaweibo", "qqdenglu"};
        ZRCoreServices::setCloudSDK(std::make_shared<CloudSDKOverModule>());
        fx.driver.drain();

        screen = BootViewController::create();
        fx.show(screen);
        fx.settle(1);
        fx.appServer.clearFrames();
    }
    ~BootTest() override {
        ZRCoreServices::setCloudSDK(nullptr);
        sdkServer.stop();
        NimbraImpl::backgroundQueue()->waitUntilAllOperationsAreFinished();
        fx.driver.drain();
        NimbraAuthorization::resetSharedInstance();
        NimbraShare::resetSharedInstance();
        pf::ClassRegistry::removeClass("NimbraAuthorization");
        pf::ClassRegistry::removeClass("NimbraShare");
        pf::ClassRegistry::removeClass(VDSocialAuthPageClass::kPhoneClassName);
        VDSocialConfig::destroyConfig();
        VDSocialUserVector::destroyUserVector();
        VDSocialAPIRequest::destroyAPIRequest();
        VUzudStatisticsManager::resetSharedInstance();
        nimbra::resetNimbraKeys();
    }

    // The platform's answers to the authorization and the user detail, through the module's delegate calls, each
    // right after the call it answers (the SDK's own answer from the loopback host comes later and finds no one).
    // The login page's answer: the platform's session stored, then the module told.
    void authorized(const std::string& platform) {
        auto session = VDSocialUserInfo::create();
        session->storeTokenInfo(*pf::dict({{"access_token", pf::str("token-" + platform)},
                                           {"expires_in", pf::num(7776000)},
                                           {"session_key", pf::str("key")},
                                           {"session_secret", pf::str("secret")},
                                           {"media_uid", pf::str("media-" + platform)}}));
        VDSocialUserVector::defaultUserVector()->updateUserInfo(session, platform);
        auto response = std::make_shared<NimbraAuthorizeResponse>();
        response->accessToken = "token-" + platform;
        response->platform = platform;
        response->mediaUid = "media-" + platform;
        auth->onCompleteWithResponse(response);
    }
    void detailFetched() {
        auto detail = std::make_shared<NimbraAuthorizeUserInfoResponse>();
        detail->social_uid = "42";
        detail->userName = "Weibo Nick";
        detail->sex = "1";
        detail->birthday = "1990-01-01";
        detail->headUrl = "http://avatars.example.test/42.jpg";
        detail->media_uid = "m42";
        auth->onGetUserInfoSuccessWithResponse(detail);
    }
    static std::string signInReply(bool newUser) {
        return reply(0, "",
                     std::string(R"({"userInfo":{"userId":21,"petName":"Weibo Nick","isRegit":)") +
                         (newUser ? "true" : "false") + "}}");
    }

    FakeHttpServer sdkServer;
    pf::InfoKey domain{NimbraDomainManager::kNimbraDomainKey, sdkServer.url("/")};
    pf::InfoKey statistics{VUzudStatisticsPoster::kReceiverHostKey, "127.0.0.1:" + std::to_string(sdkServer.port())};
    pf::InfoKey openAPI{VDSocialDeployment::kOpenAPIHostKey, "127.0.0.1:" + std::to_string(sdkServer.port())};
    pf::InfoKey publicBase{ZRChatServices::kPublicBucketBaseKey, kPublicBase};
    std::shared_ptr<OpenPageClass> pages = std::make_shared<OpenPageClass>();
    std::shared_ptr<NimbraAuthorization> auth;
    std::shared_ptr<NimbraShare> share;
    std::shared_ptr<BootViewController> screen;
};

TEST_F(BootTest, ThePageBeginsBelowTheBarAreaAndTheBarIsHidden) {
    EXPECT_EQ(screen->bounds(), pf::CGRectMake(0, 64, 320, 568));
    EXPECT_EQ(screen->backgroundView()->frame(), pf::CGRectMake(0, 64, 320, 568));
    EXPECT_EQ(screen->backgroundView()->contentMode(), pf::UIViewContentModeBottom);
    EXPECT_TRUE(fx.navigation->isNavigationBarHidden());
    EXPECT_TRUE(fx.driver.findText(pf::localizedString("QZONE_LOGIN")));
    EXPECT_TRUE(fx.driver.findText(" " + pf::localizedString("SINA_LOGIN")));

    // The app's own sign-in and the registration are pushed; the bar shows again above them.
    fx.driver.tap(*fx.driver.findText(pf::localizedString("login"), screen->view().get()));
    fx.settle(1);
    EXPECT_TRUE(std::dynamic_pointer_cast<LoginViewController>(fx.navigation->viewControllers().back()));
    EXPECT_FALSE(fx.navigation->isNavigationBarHidden());
    fx.navigation->popViewControllerAnimated(false);
    fx.settle(1);
    EXPECT_TRUE(fx.navigation->isNavigationBarHidden());
    fx.driver.tap(*fx.driver.findText(pf::localizedString("register"), screen->view().get()));
    fx.settle(1);
    EXPECT_TRUE(std::dynamic_pointer_cast<RegisterViewController>(fx.navigation->viewControllers().back()));
}

TEST_F(BootTest, BothPlatformTitlesShowWholeRightOfTheirMarksInOneSize) {
    // The Sina Weibo title is too long for 19 points beside its mark in this language.
    pf::CGFloat size = 0;
    for (const std::string& title : {pf::localizedString("QZONE_LOGIN"), " " + pf::localizedString("SINA_LOGIN")}) {
        SCOPED_TRACE(title);
        auto* button = dynamic_cast<pf::UIButton*>(fx.driver.findText(title, screen->view().get()));
        ASSERT_NE(button, nullptr);
        const pf::UILabel* label = button->titleLabel();
        const pf::CGRect mark = button->imageView()->frame();
        const pf::CGRect text = label->frame();
        EXPECT_EQ(mark.origin.x, 12);
        EXPECT_GE(text.origin.x, pf::CGRectGetMaxX(mark) + 6);
        EXPECT_LE(pf::CGRectGetMaxX(text), button->bounds().size.width - 12);
        EXPECT_GE(text.size.width, pf::UIStringDrawing::sizeWithFont(title, label->font()).width) << "cut";
        EXPECT_LE(label->font().pointSize, 19);
        if (size != 0) {
            EXPECT_EQ(label->font().pointSize, size) << "the two titles differ in size";
        }
        size = label->font().pointSize;
    }
}

TEST_F(BootTest, Golden) {
    fx.expectGoldens("BootScreen");
}

TEST_F(BootTest, AReturningUserGoesStraightToTheMainUIWithoutAShare) {
    fx.appServer.setReply(ZRCommand::ThirdPartyLogin, signInReply(false));
    fx.driver.tap(*fx.driver.findText(" " + pf::localizedString("SINA_LOGIN")));
    EXPECT_EQ(pages->platforms, std::vector<std::string>{"sinaweibo"});
    EXPECT_EQ(screen->userType(), "sinaweibo");
    EXPECT_FALSE(waiting());
    authorized("sinaweibo");
    EXPECT_TRUE(waiting());
    detailFetched();
    auto sent = frames(ZRCommand::ThirdPartyLogin);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]->textForKey("userName"), "m42");
    ASSERT_TRUE(waitUntil([&] { return !roots->calls.empty(); }));
    EXPECT_EQ(roots->calls, std::vector<std::string>{"loadMainUI"});
    EXPECT_FALSE(share->holdsListeners());
    EXPECT_TRUE(fx.signedIn());
    fx.settle(3);
    EXPECT_FALSE(waiting());
}

TEST_F(BootTest, ANewUsersFirstPostIsSharedBeforeTheMainUI) {
    fx.appServer.setReply(ZRCommand::ThirdPartyLogin, signInReply(true));
    // The share is under way (its listeners held) when the main UI is asked for.
    bool sharing = false;
    roots->onMainUI = [&] { sharing = share->holdsListeners(); };
    fx.driver.tap(*fx.driver.findText(" " + pf::localizedString("SINA_LOGIN")));
    authorized("sinaweibo");
    detailFetched();
    ASSERT_TRUE(waitUntil([&] { return !roots->calls.empty(); }));
    EXPECT_EQ(roots->calls, std::vector<std::string>{"loadMainUI"});
    EXPECT_TRUE(sharing);
    auto posts = [&] {
        std::size_t count = 0;
        for (const auto& request : sdkServer.requests()) {
            count += request.path == "/social/api/2.0/share_batch";
        }
        return count;
    };
    EXPECT_TRUE(waitUntil([&] { return posts() == 1; })) << sdkServer.rawLog();
}

TEST_F(BootTest, FailuresEndInAnAlertOrNothingAndALoginCanBeRetried) {
    const std::string failed = pf::localizedString("LOGIN_FAILED");
    // The authorization fails, then is cancelled.
    screen->onQzoneLogin();
    auth->onErrorCode(21330, "access denied");
    EXPECT_EQ(takeAlert(), failed + "|access denied");
    screen->onQzoneLogin();
    auth->onCancel();
    fx.settle(1);
    EXPECT_FALSE(pf::UIAlertView::frontAlert());
    EXPECT_FALSE(waiting());

    // The user detail cannot be fetched.
    screen->onQzoneLogin();
    authorized("qqdenglu");
    EXPECT_TRUE(waiting());
    auth->onGetUserInfoFailWithErrorCode(-1, "get user info failed");
    EXPECT_EQ(takeAlert(), failed + "|get user info failed");
    fx.settle(3);
    EXPECT_FALSE(waiting());
    EXPECT_EQ(frameCount(ZRCommand::ThirdPartyLogin), 0u);

    // The server refuses: signed out, alerted, and a retry goes out at once.
    fx.appServer.setReply(ZRCommand::ThirdPartyLogin, reply(1, "The account is blocked"));
    screen->onSinaLogin();
    authorized("sinaweibo");
    detailFetched();
    ASSERT_TRUE(waitUntil([] { return pf::UIAlertView::frontAlert() != nullptr; }));
    EXPECT_EQ(takeAlert(), failed + "|The account is blocked");
    EXPECT_FALSE(fx.client()->authorizationInfo());
    fx.settle(3);
    EXPECT_FALSE(waiting());

    fx.appServer.setReply(ZRCommand::ThirdPartyLogin, signInReply(false));
    screen->onSinaLogin();
    authorized("sinaweibo");
    detailFetched();
    ASSERT_TRUE(waitUntil([&] { return !roots->calls.empty(); }));
    EXPECT_EQ(roots->calls, std::vector<std::string>{"loadMainUI"}) << "one observer per attempt";
    EXPECT_EQ(fx.appServer.frames(ZRCommand::ThirdPartyLogin).size(), 2u);
}

TEST_F(BootTest, ASignInTheClientCannotStartEndsTheWaitAndObservesNothing) {
    fx.appServer.setHoldReplies(true);
    ASSERT_TRUE(fx.client()->signInWithAccount(std::string("13800000002"), std::string("0123456789ABCDEF")));
    screen->onQzoneLogin();
    authorized("qqdenglu");
    detailFetched();
    EXPECT_EQ(waitingText(), pf::localizedString("LOGIN_FAILED"));
    fx.settle(3);
    EXPECT_FALSE(waiting());
    // A reply to the held sign-in reaches no one here.
    pf::NotificationCenter::defaultCenter().postNotification("kThirdPartyLoginOK");
    pf::NotificationCenter::defaultCenter().postNotification("kThirdPartyLoginFailed");
    fx.driver.drain();
    EXPECT_TRUE(roots->calls.empty());
    EXPECT_FALSE(pf::UIAlertView::frontAlert());
    fx.appServer.setHoldReplies(false);
}

} // namespace
