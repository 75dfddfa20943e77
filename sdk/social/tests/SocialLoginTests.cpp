/*
 * Exercises the social login kit through its public static calls, with fakes in place of the QQ
 * and Weibo libraries, the web login pages and the server. A typical test registers the API key,
 * makes a client available if it needs one, starts a login, plays the client's answer through the
 * delegate and pumps the main loop until the outcome is recorded. Configuration, class registry,
 * installed apps and device profile are shared static state, so the order of registration and
 * login calls matters and several tests edit that state directly. Results are judged from the
 * recorded outcome, the alerts shown, the requests the server received and what the fakes noted.
 */
#include "platform/device/DeviceProfile.h"
#include "platform/device/OtherApps.h"
#include "platform/foundation/Date.h"
#include "platform/ui/graphics/UIImage.h"
#include "sdk/social/config/VDSocialLoginTheme.h"
#include "sdk/social/core/VDSocialError.h"
#include "sdk/social/login/VDSocialLoginSDK_mbaas.h"
#include "sdk/social/login/VDSocialSSOManager.h"
#include "sdk/social/tests/SocialLoginFakes.h"
#include "sdk/social/tests/SocialTestSupport.h"

#include <gtest/gtest.h>

namespace {

using pf::FakeHttpServer;
using socialtest::Outcome;

// The token endpoint's answer to a successful conversion. Its expires_in is a count of seconds:
// 7776000 / 86400 = 90 days.
const char* kConversionReply = R"({"access_token":"social-token","expires_in":7776000,"session_key":"sk",)"
                               R"("session_secret":"ss","name":"Nick","social_uid":"42","media_uid":"m42"})";

class SocialLoginTest : public ::testing::Test, public socialtest::SocialFixture {
protected:
    SocialLoginTest() {
        // Both page forms are registered under separate class names so that a test can tell from
        // the two page lists which form the kit picked for the device.
        registered.add("VDSocialAuthViewController", phonePages).add("VDSocialAuthViewController_iPad", padPages);
        server.route("POST", "/social/oauth/2.0/token", [this](const FakeHttpServer::Request&) {
            // Pairs with the lock in QQClientOutcomesTable, which replaces the reply between
            // logins, so a request never reads a string that is being overwritten.
            std::lock_guard lock(replyMutex);
            return FakeHttpServer::Response::text(200, conversionReply);
        });
        // Paths other than the token endpoint, such as activation and user info, get this answer.
        server.setDefaultHandler([](const FakeHttpServer::Request&) {
            return FakeHttpServer::Response::text(200, R"({"username":"Nick"})");
        });
    }
    ~SocialLoginTest() override {
        // The token handler captures this fixture and reads its mutex and reply, which are
        // destroyed as soon as this body ends, so the server has to stop first. The main queue is
        // drained next, while the fakes still exist. The device profile is static and would
        // otherwise carry over to the next test.
        server.stop();
        driver.drainMain();
        pf::DeviceProfile::resetCurrent();
    }

    // Registration as the running system leaves it: the key, the login list, the device identity.
    void registerKit() {
        VDSocialLoginSDK_mbaas::registerApiKey(std::string("the-api-key"));
        // Waiting here keeps the activation out of request counts taken later; a test that stores
        // a count right after this call would otherwise see it grow by one. A failed ASSERT
        // returns from this helper only, and the calling test goes on.
        ASSERT_TRUE(settle(1)); // the activation call
    }
    // Meets the conditions QQClientDetectionTable varies one by one: a registered library class,
    // an app id with its sign-on flag, and an installed app that answers one of the accepted URL
    // schemes. With one of the last two missing, a QQ login opens the web page instead.
    void enableQQ() {
        registered.add("ZozirovOAuth", qq);
        VDSocialLoginSDK_mbaas::registerQQApp(std::string("100200"));
        pf::OtherApps::registerApp("mqqOpensdkSSoLogin", [](const std::string&) {});
    }
    // Weibo needs no installed URL scheme here; the fake library itself reports whether the client
    // is installed and which version it has. The request and response classes are registered too,
    // because the kit is given them by name just like the library.
    void enableWeibo() {
        registered.add("WeiboSDK", weibo)
            .add("WBAuthorizeRequest", std::make_shared<socialtest::FakeWBAuthorizeRequestClass>())
            .add("WBAuthorizeResponse", std::make_shared<socialtest::FakeWBAuthorizeResponseClass>());
        VDSocialLoginSDK_mbaas::registerSinaWeiboApp(std::string("weibo-app"));
    }
    // Returns right after the call, so calls may still be 0; tests either check it at once, to
    // prove a synchronous answer, or use waitFor. A null platform becomes an absent optional,
    // which keeps "no platform" distinct from the empty string. The fixed arguments 2 and true
    // turn up again as the interface orientations and the hidden status bar in the web page test.
    std::shared_ptr<Outcome> login(const char* platform, std::optional<std::vector<std::string>> scope = std::nullopt) {
        auto outcome = std::make_shared<Outcome>();
        VDSocialLoginSDK_mbaas::authorizeWithPlatformType(platform ? std::optional<std::string>(platform)
                                                                   : std::nullopt,
                                                          scope, 2, true, socialtest::recordInto(outcome));
        return outcome;
    }
    // Becomes true at the first recorded call and says nothing about a second one, so a test that
    // must rule out double callbacks drains the main loop afterwards and checks that calls is
    // still 1.
    bool waitFor(const std::shared_ptr<Outcome>& outcome) {
        return driver.runMainUntil([&] { return outcome->calls > 0; });
    }

    // The fakes are held by shared pointer so that the registry and the test look at the same
    // object: the kit finds it by class name, and the test reads what was recorded on it.
    socialtest::Registered registered;
    std::shared_ptr<socialtest::FakeAuthPageClass> phonePages = std::make_shared<socialtest::FakeAuthPageClass>();
    std::shared_ptr<socialtest::FakeAuthPageClass> padPages = std::make_shared<socialtest::FakeAuthPageClass>();
    std::shared_ptr<socialtest::FakeZozirovOAuthClass> qq = std::make_shared<socialtest::FakeZozirovOAuthClass>();
    std::shared_ptr<socialtest::FakeWeiboSDKClass> weibo = std::make_shared<socialtest::FakeWeiboSDKClass>();
    std::mutex replyMutex;
    std::string conversionReply = kConversionReply;
};

TEST_F(SocialLoginTest, RegistrationFillsTheConfigurationAndActivates) {
    // An empty key must be refused with an alert and leave the kit unavailable; the valid
    // registration that follows shows that the refusal does not block a later one.
    VDSocialLoginSDK_mbaas::registerApiKey(std::string(""));
    ASSERT_EQ(alerts->alerts.size(), 1u);
    EXPECT_EQ(alerts->alerts[0].message, "错误ID:1002\n错误信息:无效的 apiKey");
    EXPECT_FALSE(VDSocialConfig::currentConfig()->isSDKAvailable());
    registerKit();
    auto config = VDSocialConfig::currentConfig();
    EXPECT_TRUE(config->isSDKAvailable());
    EXPECT_EQ(config->apiKey, "the-api-key");
    EXPECT_EQ(config->platformList(kVDSAuthPlatform), VDSocialConfig::fullAuthPlatforms());
    EXPECT_EQ(config->imageBundleName, "RevidirAverod.bundle");
    EXPECT_NE(config->cua->find("_ios_login_o_2.3.1_"), std::string::npos);
    EXPECT_TRUE(config->theme.color(kVDSThemeHeaderTitleColor));
    // Index 0 also shows that the refused empty key sent nothing: the first request on the server
    // already carries the valid key.
    auto activation = server.requests().at(0);
    EXPECT_EQ(activation.path, "/social/api/statistics/activate_widget");
    EXPECT_EQ(socialtest::formPairs(activation.body).at(0).second, "the-api-key");

    VDSocialLoginSDK_mbaas::registerQQApp(std::string());
    EXPECT_EQ(alerts->alerts.back().message, "错误ID:1002\n错误信息:无效的appId");
    VDSocialLoginSDK_mbaas::registerQQApp(std::string("q"));
    VDSocialLoginSDK_mbaas::registerSinaWeiboApp(std::string("w"));
    // The two registrations share one flag value, so the second has to add to the first rather
    // than replace it. The config pointer was fetched before them and still sees the change, so
    // registration updates the same object.
    EXPECT_EQ(config->thirdPlatformsSSOFlag, 3);
    EXPECT_EQ(config->appId("qqdenglu"), "q");
    EXPECT_EQ(config->appId("sinaweibo"), "w");
}

TEST_F(SocialLoginTest, ValidStoredTokenAnswersAtOnceWithoutTrafficOrPage) {
    registerKit();
    storeSession("renren", "k", "s");
    std::size_t before = server.requestCount();
    auto outcome = login("renren");
    ASSERT_EQ(outcome->calls, 1); // before any run-loop pass
    EXPECT_EQ(outcome->status, 0);
    EXPECT_EQ(outcome->platform, "renren");
    auto response = pf::as<pf::Dictionary>(outcome->response);
    ASSERT_TRUE(response);
    EXPECT_EQ(response->textForKey("access_token"), "token-renren");
    // The server sends a lifetime in seconds, but the caller receives a date for the expiry.
    EXPECT_TRUE(pf::is<pf::Date>(response->objectForKey("expires_in")));
    // Work that the login had only queued on the main loop would run here, so the request count
    // and page list are compared after it.
    driver.drainMain();
    EXPECT_EQ(server.requestCount(), before);
    EXPECT_TRUE(phonePages->pages.empty());
}

TEST_F(SocialLoginTest, CheckOrderTable) {
    struct Case {
        const char* name;
        bool registerFirst;
        const char* platform;
        bool network;
        long code;
        std::optional<std::string> platformBack;
    };
    // Each row breaks one condition. The last has a valid stored session, which would succeed with
    // status 0 if the network were up; getting 1001 instead proves that the network is checked
    // first. The platform is handed back only in the rows where it was acceptable, so the 1002
    // rows expect none.
    const std::vector<Case> cases = {
        {"not registered", false, "renren", true, 1000, "renren"},
        {"no platform", true, nullptr, true, 1002, std::nullopt},
        {"empty platform", true, "", true, 1002, std::nullopt},
        {"unlisted platform", true, "weixin_session", true, 1002, std::nullopt},
        {"no network before the stored token", true, "renren", false, 1001, "renren"},
    };
    // Registering sends the activation on its own; it may reach the server late, so only other calls count.
    const auto calls = [this] {
        std::size_t n = 0;
        // The comparison adds 1 for each request that is not an activation and 0 for one that is.
        for (const auto& request : server.requests())
            n += request.path != "/social/api/statistics/activate_widget";
        return n;
    };
    for (const auto& c : cases) {
        // Starts each row from an unregistered kit, so the result does not depend on the rows
        // before it.
        resetKit();
        if (c.registerFirst) {
            VDSocialLoginSDK_mbaas::registerApiKey(std::string("k"));
            storeSession("renren", "k", "s");
        }
        reachability->setFlags(c.network ? pf::kReachabilityFlagsReachable : 0);
        std::size_t before = calls();
        auto outcome = login(c.platform);
        ASSERT_EQ(outcome->calls, 1) << c.name;
        EXPECT_EQ(outcome->status, 1) << c.name;
        ASSERT_TRUE(outcome->error) << c.name;
        EXPECT_EQ(outcome->error->code(), c.code) << c.name;
        EXPECT_EQ(outcome->error->domain(), "Dadid Ovariv UVU") << c.name;
        EXPECT_EQ(outcome->platform, c.platformBack) << c.name;
        driver.drainMain();
        EXPECT_EQ(calls(), before) << c.name;
    }
    // The last row leaves the network switched off.
    reachability->setFlags(pf::kReachabilityFlagsReachable);
}

TEST_F(SocialLoginTest, KaixinAfterNarrowingIsNotSupported) {
    registerKit();
    // This has to come after registration, which fills the list with the full set of platforms and
    // would undo the narrowing.
    VDSocialConfig::currentConfig()->supportPlatforms[kVDSAuthPlatform] = {"sinaweibo", "qqweibo", "qqdenglu",
                                                                           "renren"};
    auto outcome = login("kaixin");
    EXPECT_EQ(outcome->status, 1);
    EXPECT_EQ(outcome->error->code(), 1002);
    EXPECT_EQ(outcome->error->localizedDescription(), "组件不支持此platform");
    EXPECT_FALSE(outcome->platform);
}

TEST_F(SocialLoginTest, FailureWithoutABlockShowsTheAlert) {
    // With a null block there is nobody to give the error to, so it is shown as an alert. The code
    // is the same 1000 that a caller with a block receives in CheckOrderTable.
    VDSocialLoginSDK_mbaas::authorizeWithPlatformType(std::string("renren"), std::nullopt, 2, false, nullptr);
    ASSERT_EQ(alerts->alerts.size(), 1u);
    EXPECT_EQ(alerts->alerts[0].title, "发生错误");
    EXPECT_EQ(alerts->alerts[0].message, "错误ID:1000\n错误信息:组件还没有进行初始化");
    // This query takes no block at all, so besides returning false it raises its own alert, taking
    // the count from 1 to 2.
    EXPECT_FALSE(VDSocialLoginSDK_mbaas::isAccessTokenValidWithPlatformType(std::string("renren")));
    EXPECT_EQ(alerts->alerts.size(), 2u);
    registerKit();
    EXPECT_FALSE(VDSocialLoginSDK_mbaas::isAccessTokenValidWithPlatformType(std::string("nowhere")));
    EXPECT_EQ(alerts->alerts.back().message, "错误ID:1002\n错误信息:组件不支持此platform");
}

TEST_F(SocialLoginTest, ProfileNeedsAValidTokenBeforeAnyTraffic) {
    registerKit();
    // The session lives 60 seconds and the clock moves 61, so it has expired by one second. The
    // token is still stored, which makes this a test of validity and not of presence.
    storeSession("qqweibo", "kq", "sq", 60);
    driver.clock().advance(61);
    std::size_t before = server.requestCount();
    auto outcome = std::make_shared<Outcome>();
    VDSocialLoginSDK_mbaas::getUserInfoWithPlatformType(std::string("qqweibo"), socialtest::recordInto(outcome));
    ASSERT_EQ(outcome->calls, 1);
    EXPECT_EQ(outcome->error->code(), 102);
    EXPECT_EQ(outcome->error->localizedDescription(), "此platform的 access token 是无效的");
    EXPECT_EQ(outcome->platform, "qqweibo");
    driver.drainMain();
    EXPECT_EQ(server.requestCount(), before);

    // Stored again after the clock moved, with the default lifetime, so the same call now passes
    // the token check and reaches the server.
    storeSession("qqweibo", "kq", "sq");
    outcome = std::make_shared<Outcome>();
    VDSocialLoginSDK_mbaas::getUserInfoWithPlatformType(std::string("qqweibo"), socialtest::recordInto(outcome));
    ASSERT_TRUE(waitFor(outcome));
    EXPECT_EQ(outcome->status, 0);
    EXPECT_EQ(server.requests().back().path, "/social/api/2.0/user/info");
    // The parameters travel in the URL, so the text after the question mark is cut out and
    // checked: a target of "/info?a=1" yields "a=1". Only the last request is examined, which is
    // why the outcome is awaited first.
    EXPECT_TRUE(checker
                    .check(socialtest::formPairs(
                        server.requests().back().target.substr(server.requests().back().target.find('?') + 1)))
                    .valid);
}

TEST_F(SocialLoginTest, ClearingTokens) {
    registerKit();
    storeSession("renren", "k", "s");
    storeSession("sinaweibo", "k2", "s2");
    EXPECT_TRUE(VDSocialLoginSDK_mbaas::isAccessTokenValidWithPlatformType(std::string("renren")));
    // Two sessions are stored so that clearing one can be seen to leave the other alone.
    VDSocialLoginSDK_mbaas::clearAuthorizeInfoWithPlatformType(std::string("renren"));
    EXPECT_FALSE(VDSocialLoginSDK_mbaas::isAccessTokenValidWithPlatformType(std::string("renren")));
    EXPECT_TRUE(VDSocialLoginSDK_mbaas::isAccessTokenValidWithPlatformType(std::string("sinaweibo")));
    VDSocialLoginSDK_mbaas::clearAllAuthorizeInfo();
    EXPECT_FALSE(VDSocialLoginSDK_mbaas::isAccessTokenValidWithPlatformType(std::string("sinaweibo")));
    // A false validity answer would not show that the saved data is gone, so the stored entry is
    // looked up under its own key.
    EXPECT_FALSE(pf::UserDefaults::standard()->objectForKey("share_sdk_sinaweibo"));
}

TEST_F(SocialLoginTest, QQLoginGoesToTheClientAndConvertsItsToken) {
    registerKit();
    enableQQ();
    // A scope given by the caller replaces the default permissions; it is not added to them.
    auto outcome = login("qqdenglu", std::vector<std::string>{"only_this"});
    EXPECT_EQ(qq->appId, "100200");
    // The login records which client it went to, and handleOpenURL later uses this value to choose
    // who gets the URL: 2 for QQ, 1 for Weibo.
    EXPECT_EQ(VDSocialConfig::currentConfig()->handleApp, 2);
    EXPECT_EQ(qq->session->calls, (std::vector<std::string>{"logout", "authorize"}));
    EXPECT_EQ(qq->session->asked, std::vector<std::string>{"only_this"});
    EXPECT_TRUE(phonePages->pages.empty());

    // A second login logs the old session out first and asks for the default permissions.
    outcome = login("qqdenglu");
    EXPECT_EQ(qq->session->calls, (std::vector<std::string>{"logout", "authorize", "logout", "authorize"}));
    EXPECT_EQ(qq->session->asked, VDSocialSSOManager::defaultQQPermissions());
    EXPECT_EQ(qq->session->asked.size(), 16u);
    // Both logins used the same client object; only the session calls were repeated.
    EXPECT_EQ(qq->made, 1);

    // The client returns through the app's open-URL call, and the session logs in.
    EXPECT_TRUE(VDSocialLoginSDK_mbaas::handleOpenURL("zozirov100200://qzapp/mqzone/0?x=1"));
    EXPECT_EQ(qq->handled.size(), 1u);
    // Handling the URL does not finish the login. The result comes through the delegate, and only
    // then is the client's token sent for conversion.
    qq->delegate()->zozirovDidLogin();
    ASSERT_TRUE(waitFor(outcome));
    EXPECT_EQ(outcome->status, 0);
    EXPECT_EQ(outcome->platform, "qqdenglu");
    auto conversion = server.requests().back();
    EXPECT_EQ(conversion.path, "/social/oauth/2.0/token");
    // Pairs are read by position, so these checks fix the order of the form fields as well as
    // their values.
    auto pairs = socialtest::formPairs(conversion.body);
    EXPECT_EQ(pairs.at(2), (std::pair<std::string, std::string>{"media_type", "qqdenglu"}));
    EXPECT_EQ(pairs.at(3), (std::pair<std::string, std::string>{"media_token", "qq-access-token"}));
    EXPECT_EQ(pairs.at(4), (std::pair<std::string, std::string>{"media_uid", "qq-open-id"}));
    // The caller gets the token from the conversion reply, not the "qq-access-token" that the
    // client supplied.
    EXPECT_EQ(pf::as<pf::Dictionary>(outcome->response)->textForKey("access_token"), "social-token");
    EXPECT_TRUE(VDSocialLoginSDK_mbaas::isAccessTokenValidWithPlatformType(std::string("qqdenglu")));
    EXPECT_EQ(VDSocialUserVector::defaultUserVector()->getUserInfoWithPlatformType("qqdenglu")->userName, "Nick");
}

TEST_F(SocialLoginTest, QQClientOutcomesTable) {
    struct Case {
        const char* name;
        std::function<void(VDSocialZozirovSessionDelegate&)> act;
        std::string reply;
        int status;
        bool withError;
    };
    // The first three rows end at the client; the last two log in there and fail at conversion.
    // The server's own error is not passed on: a reply with error_code 110 still reaches the
    // caller as code 1 with the general message. A cancelled login has status 2 and no error
    // object.
    const std::vector<Case> cases = {
        {"cancelled", [](auto& d) { d.zozirovDidNotLogin(true); }, "", 2, false},
        {"failed", [](auto& d) { d.zozirovDidNotLogin(false); }, "", 1, true},
        {"no network", [](auto& d) { d.zozirovDidNotNetWork(); }, "", 1, true},
        {"conversion refused", [](auto& d) { d.zozirovDidLogin(); }, R"({"error_code":110,"error_msg":"x"})", 1, true},
        {"conversion garbled", [](auto& d) { d.zozirovDidLogin(); }, "<html>", 1, true},
    };
    registerKit();
    enableQQ();
    for (const auto& c : cases) {
        {
            // The inner block frees the lock before the login starts; the handler needs the same
            // mutex to answer the conversion request.
            std::lock_guard lock(replyMutex);
            conversionReply = c.reply;
        }
        auto outcome = login("qqdenglu");
        c.act(*qq->delegate());
        ASSERT_TRUE(waitFor(outcome)) << c.name;
        // A second callback still waiting on the main loop would run here and push calls to 2.
        driver.drainMain();
        EXPECT_EQ(outcome->calls, 1) << c.name;
        EXPECT_EQ(outcome->status, c.status) << c.name;
        EXPECT_FALSE(outcome->response) << c.name;
        EXPECT_EQ(outcome->platform, "qqdenglu") << c.name;
        ASSERT_EQ(outcome->error != nullptr, c.withError) << c.name;
        if (c.withError) {
            EXPECT_EQ(outcome->error->code(), 1) << c.name;
            EXPECT_EQ(outcome->error->localizedDescription(), "授权过程发生未知错误") << c.name;
        }
        // A failed login must store no token. The next row relies on this too, since a valid
        // stored token would answer its login without going to the client.
        EXPECT_FALSE(VDSocialLoginSDK_mbaas::isAccessTokenValidWithPlatformType(std::string("qqdenglu"))) << c.name;
    }
    // A failure with no block kept shows the alert.
    std::size_t before = alerts->alerts.size();
    qq->delegate()->zozirovDidNotNetWork();
    ASSERT_EQ(alerts->alerts.size(), before + 1);
    EXPECT_EQ(alerts->alerts.back().message, "错误ID:1\n错误信息:授权过程发生未知错误");
}

TEST_F(SocialLoginTest, QQClientDetectionTable) {
    struct Case {
        std::vector<std::string> schemes;
        bool appId;
        bool ssoEnabled;
        bool client;
    };
    // Either of two schemes is enough to count as a client, while "mqq" alone is not. The last two
    // rows have the right scheme but lack the app id or the sign-on flag.
    const std::vector<Case> cases = {
        {{"mqqOpensdkSSoLogin"}, true, true, true},   {{"mqzoneopensdkapi"}, true, true, true},
        {{"mqq", "weixin"}, true, true, false},       {{}, true, true, false},
        {{"mqqOpensdkSSoLogin"}, false, true, false}, {{"mqqOpensdkSSoLogin"}, true, false, false},
    };
    registerKit();
    registered.add("ZozirovOAuth", qq);
    for (const auto& c : cases) {
        pf::OtherApps::removeAll();
        // A new manager for each row, so that nothing the previous one held can affect the
        // detection.
        VDSocialSSOManager::destroyManager();
        for (const auto& scheme : c.schemes) {
            pf::OtherApps::registerApp(scheme, [](const std::string&) {});
        }
        auto config = VDSocialConfig::currentConfig();
        // The id and the flag are written directly because registerQQApp sets both together, and
        // the rows need one without the other.
        config->thirdPlatformsAppID.clear();
        config->thirdPlatformsSSOFlag = c.ssoEnabled ? kVDSSSOQQ : 0;
        if (c.appId) {
            config->thirdPlatformsAppID["qqdenglu"] = "100200";
        }
        EXPECT_EQ(VDSocialSSOManager::shareSSOManager()->canSSOWithPlatformType("qqdenglu"), c.client);
        std::size_t pages = phonePages->pages.size();
        login("qqdenglu");
        // Without a usable client the login falls back to the web page, adding exactly one page;
        // with a client it adds none. The count is relative because pages pile up over the rows.
        EXPECT_EQ(phonePages->pages.size(), pages + (c.client ? 0 : 1));
    }
    EXPECT_FALSE(VDSocialSSOManager::shareSSOManager()->canSSOWithPlatformType("renren"));
}

TEST_F(SocialLoginTest, WeiboVersionTable) {
    registerKit();
    // The results fit a version read as one decimal number with a minimum of 2.1: "2.10" equals
    // 2.1 and passes, "2.09" is smaller and fails. Compared part by part, "2.09" would pass, as 9
    // is more than 1. Text without a number fails.
    const std::vector<std::pair<std::string, bool>> versions = {
        {"2.1", true}, {"2.0", false}, {"2.10", true}, {"3", true}, {"2.09", false}, {"", false}, {"abc", false}};
    // The same manager serves the whole test while library, version and flag change under it, so
    // the answer has to be worked out at each call and not remembered.
    auto sso = VDSocialSSOManager::shareSSOManager();
    EXPECT_FALSE(sso->canSSOWithPlatformType("sinaweibo")); // the library is not part of the application
    enableWeibo();
    for (const auto& [version, passes] : versions) {
        weibo->version = version;
        EXPECT_EQ(sso->canSSOWithPlatformType("sinaweibo"), passes) << version;
    }
    // Back to a passing version, so that the next two refusals come from the missing client and
    // the cleared flag alone.
    weibo->version = "2.1";
    weibo->installed = false;
    EXPECT_FALSE(sso->canSSOWithPlatformType("sinaweibo"));
    weibo->installed = true;
    VDSocialConfig::currentConfig()->thirdPlatformsSSOFlag = kVDSSSOQQ;
    EXPECT_FALSE(sso->canSSOWithPlatformType("sinaweibo"));
}

TEST_F(SocialLoginTest, WeiboLoginThroughTheClient) {
    registerKit();
    enableWeibo();
    auto outcome = login("sinaweibo", std::vector<std::string>{"email", "follow"});
    EXPECT_EQ(weibo->registered, "weibo-app");
    ASSERT_EQ(weibo->sent.size(), 1u);
    EXPECT_EQ(weibo->sent[0]->redirectURI, "https://auth.example.test/social/oauth/2.0/receiver");
    EXPECT_EQ(weibo->sent[0]->scope, "email,follow");
    EXPECT_EQ(VDSocialConfig::currentConfig()->handleApp, 1);
    EXPECT_TRUE(VDSocialLoginSDK_mbaas::handleOpenURL("zozirovweibo-app://response"));
    // The fake holds its delegate weakly, so a successful lock shows that the kit itself keeps the
    // delegate alive while the client is in front.
    auto delegate = weibo->delegate.lock();
    ASSERT_TRUE(delegate);
    // A response of another kind must be ignored and leave the login pending, so that the real
    // response afterwards can still complete it.
    delegate->didReceiveWeiboResponse(std::make_shared<socialtest::FakeOtherWeiboResponse>());
    driver.drainMain();
    EXPECT_EQ(outcome->calls, 0);
    delegate->didReceiveWeiboResponse(std::make_shared<socialtest::FakeWeiboResponse>(0, "wb-token", "wb-uid"));
    ASSERT_TRUE(waitFor(outcome));
    EXPECT_EQ(outcome->status, 0);
    EXPECT_EQ(outcome->platform, "sinaweibo");
    auto pairs = socialtest::formPairs(server.requests().back().body);
    EXPECT_EQ(pairs.at(3), (std::pair<std::string, std::string>{"media_token", "wb-token"}));
    EXPECT_EQ(pairs.at(4), (std::pair<std::string, std::string>{"media_uid", "wb-uid"}));

    // Pairs of client status code and expected outcome: -1 is reported as cancelled, without an
    // error, and -3 as a failure with one. Both are answered inside the delegate call, with no
    // conversion request to wait for, although the response carries a token.
    for (const auto& [code, status] : std::vector<std::pair<int, int>>{{-1, 2}, {-3, 1}}) {
        // The successful login above stored a valid token, which would answer the next login at
        // once and never reach the client.
        VDSocialLoginSDK_mbaas::clearAuthorizeInfoWithPlatformType(std::string("sinaweibo"));
        auto next = login("sinaweibo");
        delegate->didReceiveWeiboResponse(std::make_shared<socialtest::FakeWeiboResponse>(code, "t", "u"));
        EXPECT_EQ(next->calls, 1);
        EXPECT_EQ(next->status, status);
        EXPECT_EQ(next->error != nullptr, status == 1);
    }
}

TEST_F(SocialLoginTest, OpenURLFollowsHandleApp) {
    registerKit();
    enableWeibo();
    registered.add("ZozirovOAuth", qq);
    struct Case {
        int handleApp;
        bool consumed;
        std::size_t weiboCalls, qqCalls;
    };
    // The call counts are running totals. The row for 2 still expects one Weibo call, made by the
    // row before it, plus one new QQ call; 0, 3 and 4 belong to no client, so the totals stand
    // still and the URL is not consumed.
    const std::vector<Case> cases = {
        {0, false, 0, 0}, {1, true, 1, 0}, {2, true, 1, 1}, {3, false, 1, 1}, {4, false, 1, 1}};
    for (const auto& c : cases) {
        VDSocialConfig::currentConfig()->handleApp = c.handleApp;
        EXPECT_EQ(VDSocialLoginSDK_mbaas::handleOpenURL("app://x"), c.consumed) << c.handleApp;
        EXPECT_EQ(weibo->handled.size(), c.weiboCalls) << c.handleApp;
        EXPECT_EQ(qq->handled.size(), c.qqCalls) << c.handleApp;
    }
    // Even when the last login went to QQ, the URL is refused once the library class can no longer
    // be found.
    pf::ClassRegistry::removeClass("ZozirovOAuth");
    VDSocialConfig::currentConfig()->handleApp = 2;
    EXPECT_FALSE(VDSocialLoginSDK_mbaas::handleOpenURL("app://x"));
}

TEST_F(SocialLoginTest, WebPageFormFollowsTheDeviceAndGetsNoPermissions) {
    registerKit();
    login("renren", std::vector<std::string>{"a", "b"});
    ASSERT_EQ(phonePages->pages.size(), 1u);
    // The caller asked for "a" and "b", yet the page is created without a scope; requested
    // permissions reach the client logins only.
    EXPECT_FALSE(phonePages->scopes[0]);
    EXPECT_TRUE(phonePages->pages[0]->shownAnimated);
    EXPECT_EQ(phonePages->pages[0]->host->loaded.size(), 1u);
    EXPECT_EQ(VDSocialConfig::currentConfig()->supportedInterfaceOrientations, 2);
    EXPECT_TRUE(VDSocialConfig::currentConfig()->isStatusBarHidden);
    pf::DeviceProfile pad;
    pad.idiom = pf::UserInterfaceIdiom::Pad;
    pf::DeviceProfile::setCurrent(pad);
    login("renren");
    EXPECT_EQ(padPages->pages.size(), 1u);
    // The phone count stays at 1, so the second login used the pad form and nothing else.
    EXPECT_EQ(phonePages->pages.size(), 1u);
    // Without a registered page form the login fails instead of waiting for ever.
    pf::ClassRegistry::removeClass("VDSocialAuthViewController_iPad");
    auto outcome = login("renren");
    EXPECT_EQ(outcome->calls, 1);
    EXPECT_EQ(outcome->status, 1);
}

TEST_F(SocialLoginTest, LoginThemeTable) {
    struct Case {
        pf::UserInterfaceIdiom idiom;
        pf::UIColor header;
    };
    // Only the header background depends on the device; the other defaults checked below are the
    // same for both. The theme is rebuilt after each profile change because it is the build that
    // picks the colour.
    for (const auto& c : {Case{pf::UserInterfaceIdiom::Phone, pf::UIColor::colorWithRed(0.9647, 0.9647, 0.9647, 1)},
                          Case{pf::UserInterfaceIdiom::Pad, pf::UIColor::colorWithWhite(1, 0.97)}}) {
        pf::DeviceProfile profile;
        profile.idiom = c.idiom;
        pf::DeviceProfile::setCurrent(profile);
        VDSocialLoginTheme::buildDefaultTheme();
        auto& theme = VDSocialConfig::currentConfig()->theme;
        EXPECT_EQ(theme.color(kVDSThemeHeaderBackgroundColor), c.header);
        EXPECT_EQ(theme.color(kVDSThemeHeaderTitleColor), pf::UIColor::blackColor());
        EXPECT_TRUE(theme.boolValue(kVDSThemeCornerFlag));
        // 0.26 has no exact binary form, so the value is compared as a float with a tolerance. The
        // 0.5 at the end of the test is exact and can be compared directly.
        EXPECT_FLOAT_EQ(static_cast<float>(*theme.number(kVDSThemeShadeLayerAlpha)), 0.26f);
        EXPECT_EQ(theme.integerValue(kVDSThemeStatusBarStyle), 0);
        EXPECT_FALSE(theme.image(kVDSThemeGoBackImage)); // the test bundle has no kit images
    }
    // This reference is taken before registration and used after it, which works only as long as
    // registering keeps the same configuration object and theme.
    auto& theme = VDSocialConfig::currentConfig()->theme;
    // Before registration a setter is refused with an alert and must leave the theme as it was.
    VDSocialLoginTheme::setHeaderThemeWithBackgroundColor(pf::UIColor::redColor(), std::nullopt, nullptr);
    EXPECT_EQ(alerts->alerts.back().message, "错误ID:1000\n错误信息:组件还没有进行初始化");
    EXPECT_NE(theme.color(kVDSThemeHeaderBackgroundColor), pf::UIColor::redColor());
    registerKit();
    auto image = VDSocialUtility::imageWithImageSimple(nullptr, pf::CGSize{2, 2});
    // An absent title colour means no change, so the title stays black while the background and
    // image are replaced.
    VDSocialLoginTheme::setHeaderThemeWithBackgroundColor(pf::UIColor::redColor(), std::nullopt, image);
    EXPECT_EQ(theme.color(kVDSThemeHeaderBackgroundColor), pf::UIColor::redColor());
    EXPECT_EQ(theme.color(kVDSThemeHeaderTitleColor), pf::UIColor::blackColor());
    EXPECT_EQ(theme.image(kVDSThemeGoBackImage), image);
    VDSocialLoginTheme::setLayerRoundCorner(false);
    VDSocialLoginTheme::setStatusBarStyle(1);
    VDSocialLoginTheme::setShadeLayerAlpha(0.5f);
    EXPECT_FALSE(theme.boolValue(kVDSThemeCornerFlag));
    EXPECT_EQ(theme.integerValue(kVDSThemeStatusBarStyle), 1);
    EXPECT_EQ(theme.number(kVDSThemeShadeLayerAlpha), 0.5);
}

} // namespace
