/*
 * Runs the authorization module against fake login pages, a local HTTP server and a driven clock.
 * A login's answer comes from a stored session or from a page that the test feeds with result
 * URLs, and arrives through three listeners that write into one record. A success must also leave
 * one statistics record and one token registration at "/user", while cancels and failures leave
 * neither. The module, the statistics manager and the keys are shared by the process, so the
 * fixture sets them up and takes them down around each test.
 */
#include "platform/base/OperationQueue.h"
#include "sdk/cloud/core/Nimbra.h"
#include "sdk/cloud/core/NimbraDomainManager.h"
#include "sdk/cloud/core/NimbraImpl.h"
#include "sdk/cloud/data/NimbraUser.h"
#include "sdk/cloud/stats/ApiBehavior.h"
#include "sdk/cloud/stats/VUzudStatisticsManager.h"
#include "sdk/cloud/stats/VUzudStatisticsPoster.h"
#include "sdk/social/module/NimbraAuthorization.h"
#include "sdk/social/module/VDSocialShareSDKClass.h"
#include "sdk/social/tests/SocialLoginFakes.h"
#include "sdk/social/tests/SocialTestSupport.h"

#include <gtest/gtest.h>

namespace {

using pf::FakeHttpServer;

// Stands in for the share facade. It keeps a list of keys rather than the last one, so a second
// registration would show.
class FakeShareSDKClass : public VDSocialShareSDKClass {
public:
    void registerApiKey(const std::optional<std::string>& apiKey) override { keys.push_back(apiKey); }
    std::vector<std::optional<std::string>> keys;
};

// What the module's listeners heard.
struct Heard {
    std::vector<std::shared_ptr<NimbraUser>> users;
    std::vector<std::shared_ptr<NimbraUserDetail>> details;
    std::vector<std::pair<int, std::string>> failures;
    int cancels = 0;
};

class SocialAuthorizationModuleTest : public ::testing::Test, public socialtest::SocialFixture {
protected:
    SocialAuthorizationModuleTest() {
        // The manager is dropped before the default is written, so the instance made next finds
        // the value in place.
        VUzudStatisticsManager::resetSharedInstance();
        pf::UserDefaults::standard()->setString("trigger", VUzudStatisticsManager::kFirstTriggerKey);
        nimbra::resetNimbraKeys();
        // The key comes first; the module made later in module() takes it over, and the tests look
        // for it there and in the statistics text.
        Nimbra::initWithApiKey(std::string("module-key"));
        NimbraAuthorization::registerModuleClass();
        registered.add("VDSocialAuthViewController", pages);
        // Token registration has its own route. The handler below answers the other requests with
        // the profile text, including the activation request.
        server.route("POST", "/user",
                     [](const FakeHttpServer::Request&) { return FakeHttpServer::Response::text(200, "{}"); });
        server.setDefaultHandler([this](const FakeHttpServer::Request&) {
            // The handler runs outside the test's thread, so the text is read under the lock that
            // ProfileTable takes to change it.
            std::lock_guard lock(replyMutex);
            return FakeHttpServer::Response::text(200, profileReply);
        });
    }
    ~SocialAuthorizationModuleTest() override {
        // The server stops first because its handler reads members of this object. Then background
        // operations finish and the main queue is emptied, so that nothing pending runs into the
        // shared instances reset below.
        server.stop();
        NimbraImpl::backgroundQueue()->waitUntilAllOperationsAreFinished();
        driver.drainMain();
        NimbraAuthorization::resetSharedInstance();
        pf::ClassRegistry::removeClass("NimbraAuthorization");
        VUzudStatisticsManager::resetSharedInstance();
        nimbra::resetNimbraKeys();
    }
    std::shared_ptr<NimbraAuthorization> module() {
        // Gives nullptr when the name leads to no module of this type, which the first test
        // checks.
        auto made = std::dynamic_pointer_cast<NimbraAuthorization>(Nimbra::getAuthorization());
        // Lets work that was queued for the main thread while the module was made finish before
        // the test goes on.
        driver.drainMain();
        return made;
    }
    void login(const std::shared_ptr<NimbraAuthorization>& m, const char* platform,
               std::optional<std::vector<std::string>> scope = std::nullopt) {
        // Whichever way the login ends, the answer lands in heard. Its lists grow over several
        // logins in one test, so the counts there are totals.
        m->authorizeWithPlatform(
            std::string(platform), scope, 2, false, [this] { ++heard.cancels; },
            [this](int code, const std::string& message) { heard.failures.emplace_back(code, message); },
            [this](const std::shared_ptr<NimbraUser>& user) { heard.users.push_back(user); });
    }
    std::vector<std::shared_ptr<ApiBehavior>> records() { return VUzudStatisticsManager::sharedInstance()->actions(); }
    std::size_t registrations() {
        // The registration is sent from the background queue; counting without this wait could
        // miss it.
        NimbraImpl::backgroundQueue()->waitUntilAllOperationsAreFinished();
        std::size_t count = 0;
        for (const auto& request : server.requests()) {
            // The comparison adds 1 for a match and 0 otherwise.
            count += request.path == "/user";
        }
        return count;
    }

    // Members are set after the fixture base and before the constructor's body. The server
    // therefore already has its address here, and the local domain is in place when the body
    // starts the SDK.
    socialtest::InfoKey nimbraDomain{NimbraDomainManager::kNimbraDomainKey, server.url("/")};
    // This key takes host and port without a scheme, unlike the domain above.
    socialtest::InfoKey statistics{VUzudStatisticsPoster::kReceiverHostKey,
                                   "127.0.0.1:" + std::to_string(server.port())};
    socialtest::Registered registered;
    std::shared_ptr<socialtest::FakeAuthPageClass> pages = std::make_shared<socialtest::FakeAuthPageClass>();
    static constexpr const char* kProfileReply =
        R"({"social_uid":"42","username":"Nick","birthday":"1990-01-01","city":"Beijing",)"
        R"("province":"Beijing","sex":"1","headurl":"http://h/1.jpg","media_uid":"m42"})";
    std::string profileReply = kProfileReply;
    std::mutex replyMutex;
    Heard heard;
};

TEST_F(SocialAuthorizationModuleTest, RegisteredByNameAndRegistersTheKey) {
    auto first = module();
    ASSERT_TRUE(first);
    // The activation request has to arrive before the first entry of the server's list is read
    // below.
    ASSERT_TRUE(settle(1));
    // A second request gives the same module, not a new one.
    EXPECT_EQ(module(), first);
    EXPECT_EQ(first->auth()->apiKey(), "module-key");
    // Without the share facade the login facade registers the key.
    EXPECT_EQ(VDSocialConfig::currentConfig()->apiKey, "module-key");
    EXPECT_EQ(server.requests().at(0).path, "/social/api/statistics/activate_widget");
    // With the share facade present, it does.
    NimbraAuthorization::resetSharedInstance();
    // The module chooses the facade while it registers its key, so both the module and the
    // configuration start afresh. The empty apiKey at the end then proves that the login facade
    // was passed over.
    resetKit();
    auto share = std::make_shared<FakeShareSDKClass>();
    registered.add("VDSocialShareSDK_mbaas", share);
    module();
    EXPECT_EQ(share->keys, std::vector<std::optional<std::string>>{std::string("module-key")});
    EXPECT_FALSE(VDSocialConfig::currentConfig()->apiKey);
}

TEST_F(SocialAuthorizationModuleTest, SuccessfulLoginRecordsOnceAndRegistersTheToken) {
    auto m = module();
    // With a valid session in the store the login answers at once and needs no page, so the
    // listeners can be checked on the next line.
    storeSession("renren", "k", "s");
    login(m, "renren");
    ASSERT_EQ(heard.users.size(), 1u);
    auto user = heard.users[0];
    EXPECT_EQ(user->accessToken(), "token-renren");
    EXPECT_EQ(user->platform(), "renren");
    EXPECT_EQ(user->accountId(), "uid-renren");
    EXPECT_EQ(user->accountName(), "name-renren");
    EXPECT_EQ(user->mediaUid(), "media-renren");
    ASSERT_TRUE(user->experidDate());
    // 7776000 seconds are 90 days of 86400 seconds.
    EXPECT_DOUBLE_EQ(*user->experidDate(), driver.now() + 7776000);

    auto recorded = records();
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0]->actionName(), "010101");
    // No permissions were given, so nothing follows "scope:".
    EXPECT_EQ(recorded[0]->requestParam(), "login request with platform renren, client id module-key, scope:");
    EXPECT_EQ(recorded[0]->responseParam(), "Get authorization response info with user name name-renren and platform "
                                            "renren");
    // The driver counts from the start of 2001, the record from 1970. 978307200 is the number of
    // seconds between the two, and the fraction is cut off.
    EXPECT_EQ(recorded[0]->timestamp(), static_cast<int32_t>(driver.now() + 978307200.0));
    EXPECT_EQ(registrations(), 1u);
    // The last request is the registration only because registrations() has just waited for it.
    EXPECT_EQ(server.requests().back().target, "/user?requester=user:token-renren");

    // The listeners were dropped after the first answer.
    m->onCompleteWithResponse(nullptr);
    m->onCancel();
    m->onErrorCode(5, "late");
    EXPECT_EQ(heard.users.size(), 1u);
    EXPECT_TRUE(heard.failures.empty());
    EXPECT_EQ(heard.cancels, 0);
}

TEST_F(SocialAuthorizationModuleTest, CancelAndFailureAreNeitherRecordedNorRegistered) {
    auto m = module();
    // Nothing is stored for this platform, so the login has to open a page.
    login(m, "kaixin");
    ASSERT_EQ(pages->pages.size(), 1u);
    pages->pages.back()->logic->userDidCancel();
    EXPECT_EQ(heard.cancels, 1);

    login(m, "kaixin");
    // The code in the URL's fragment becomes the first argument of the failure listener.
    pages->pages.back()->logic->webViewShouldStartLoadWithRequest(
        "http://results.example.test/social/oauth/2.0/error#error_code=100", 0);
    ASSERT_EQ(heard.failures.size(), 1u);
    EXPECT_EQ(heard.failures[0], (std::pair<int, std::string>{100, "授权过程发生错误"}));

    // A web login that succeeds is recorded with the name its page carried.
    login(m, "kaixin");
    pages->pages.back()->logic->webViewShouldStartLoadWithRequest(
        "http://results.example.test/social/oauth/2.0/login_success#access_token=wt&expires_in=60&session_key=k"
        "&session_secret=s&name=Web%20User&social_uid=9",
        0);
    // The totals are those of the first two logins: the success reached only its own listeners.
    EXPECT_EQ(heard.cancels, 1);
    EXPECT_EQ(heard.failures.size(), 1u);
    ASSERT_EQ(heard.users.size(), 1u);
    ASSERT_EQ(records().size(), 1u);
    EXPECT_EQ(records()[0]->responseParam(),
              "Get authorization response info with user name Web User and platform kaixin");
    // One registration after three logins shows that the cancel and the failure sent none.
    EXPECT_EQ(registrations(), 1u);
}

TEST_F(SocialAuthorizationModuleTest, OnlyVadezKeepsItsPermissionList) {
    auto m = module();
    auto qq = std::make_shared<socialtest::FakeZozirovOAuthClass>();
    registered.add("ZozirovOAuth", qq);
    // The scheme makes the QQ app look installed. Together with the registered class and the key
    // enabled below, it leads the login to single sign-on instead of a page.
    pf::OtherApps::registerApp("mqqOpensdkSSoLogin", [](const std::string&) {});
    m->enableQQSSOWithQQApiKey(std::string("100200"));
    login(m, "qqdenglu", std::vector<std::string>{"get_user_info"});
    // The list passed in was replaced by the default permissions.
    EXPECT_EQ(qq->session->asked, VDSocialSSOManager::defaultQQPermissions());
    // The fake session was only asked and has not answered, so there is no success to record yet.
    EXPECT_EQ(records().size(), 0u);

    login(m, "vadez", std::vector<std::string>{"a", "b"});
    pages->pages.back()->logic->webViewShouldStartLoadWithRequest(
        "http://results.example.test/social/oauth/2.0/login_success#access_token=vt&expires_in=60&session_key=k"
        "&session_secret=s&name=V",
        0);
    ASSERT_EQ(records().size(), 1u);
    // The permissions "a" and "b" are joined without a separator, which gives "ab".
    EXPECT_EQ(records()[0]->requestParam(), "login request with platform vadez, client id module-key, scope:ab");
    EXPECT_FALSE(pages->scopes.back()); // the page asks for no particular permissions
}

TEST_F(SocialAuthorizationModuleTest, GatesTable) {
    auto m = module();
    struct Case {
        const char* name;
        bool network;
        bool cancel, result;
        std::pair<int, std::string> failure;
    };
    // Each row takes away one precondition and keeps the other two. All three are refused with the
    // same code and text, so the name tells which row failed.
    const std::vector<Case> cases = {
        {"no network", false, true, true, {-1, "authorization failed"}},
        {"no cancel listener", true, false, true, {-1, "authorization failed"}},
        {"no result listener", true, true, false, {-1, "authorization failed"}},
    };
    for (const auto& c : cases) {
        reachability->setFlags(c.network ? pf::kReachabilityFlagsReachable : 0);
        std::vector<std::pair<int, std::string>> failures;
        m->authorizeWithPlatform(
            std::string("renren"), std::nullopt, 2, false,
            c.cancel ? NimbraAuthorization::CancelListener([] {}) : nullptr,
            [&](int code, const std::string& message) { failures.emplace_back(code, message); },
            c.result ? NimbraAuthorization::ResultListener([](const auto&) {}) : nullptr);
        ASSERT_EQ(failures.size(), 1u) << c.name;
        EXPECT_EQ(failures[0], c.failure) << c.name;
    }
    reachability->setFlags(pf::kReachabilityFlagsReachable);
    // The adapter's own gate and its silent cases.
    login(m, "");
    EXPECT_TRUE(heard.failures.empty());
    EXPECT_TRUE(pages->pages.empty());
    reachability->setFlags(0);
    // Calls the adapter directly, past the module's check, to reach the adapter's own network
    // check with its different text.
    m->auth()->authorizeWithPlatform(std::string("renren"), 2, false);
    login(m, "renren");
    reachability->setFlags(pf::kReachabilityFlagsReachable);
    // The first reaches the listeners the empty-platform call left kept; the second is refused at the module.
    ASSERT_EQ(heard.failures.size(), 2u);
    EXPECT_EQ(heard.failures[0], (std::pair<int, std::string>{-1, "network connection is not available"}));
    EXPECT_EQ(heard.failures[1], (std::pair<int, std::string>{-1, "authorization failed"}));
}

TEST_F(SocialAuthorizationModuleTest, ClearingAndValidity) {
    socialtest::LogCapture log;
    auto m = module();
    storeSession("renren", "k", "s");
    EXPECT_TRUE(m->isAuthorizationInfoValidWithPlatform(std::string("renren")));
    // An empty or absent platform is refused and must not be taken as a request to clear
    // everything, as the stored session still being valid shows.
    EXPECT_FALSE(m->clearAuthorizationInfoWithPlatform(std::string("")));
    EXPECT_FALSE(m->clearAuthorizationInfoWithPlatform(std::nullopt));
    EXPECT_TRUE(m->isAuthorizationInfoValidWithPlatform(std::string("renren")));
    // The refusal is logged with the empty platform, so nothing follows the blank.
    EXPECT_NE(log.all().find("remove by type "), std::string::npos);
    EXPECT_TRUE(m->clearAuthorizationInfoWithPlatform(std::string("renren")));
    EXPECT_FALSE(m->isAuthorizationInfoValidWithPlatform(std::string("renren")));
    // The earlier session is already cleared, so a new one is needed to show that clearing
    // everything has an effect.
    storeSession("sinaweibo", "k", "s");
    EXPECT_TRUE(m->clearAllAuthorizationInfo());
    EXPECT_FALSE(m->isAuthorizationInfoValidWithPlatform(std::string("sinaweibo")));
}

TEST_F(SocialAuthorizationModuleTest, ProfileTable) {
    auto m = module();
    storeSession("sinaweibo", "k", "s");
    struct Case {
        std::string reply;
        bool succeeds;
        std::optional<std::string> headUrl;
        std::pair<int, std::string> failure;
    };
    // An absent picture address stays unset rather than empty. A reply with error_code hands on
    // its own code and message, while valid JSON that is not an object gives the general failure
    // with -1.
    const std::vector<Case> cases = {
        {kProfileReply, true, "http://h/1.jpg", {}},
        {R"({"social_uid":"42","username":"Nick"})", true, std::nullopt, {}},
        {R"({"error_code":31,"error_msg":"bad session"})", false, std::nullopt, {31, "bad session"}},
        {R"([1,2])", false, std::nullopt, {-1, "get user info failed"}},
    };
    for (const auto& c : cases) {
        {
            // The lock ends with this block, before the request is made. Held any longer, it would
            // keep the server's handler waiting while the test waits for the reply.
            std::lock_guard lock(replyMutex);
            profileReply = c.reply;
        }
        std::vector<std::shared_ptr<NimbraUserDetail>> details;
        std::vector<std::pair<int, std::string>> failures;
        m->getUserInfoWithPlatform(
            std::string("sinaweibo"),
            [&](int code, const std::string& message) { failures.emplace_back(code, message); },
            [&](const std::shared_ptr<NimbraUserDetail>& detail) { details.push_back(detail); });
        // The reply arrives asynchronously; either listener ends the wait, and the checks below
        // decide whether it was the right one.
        ASSERT_TRUE(driver.runMainUntil([&] { return details.size() + failures.size() > 0; })) << c.reply;
        // A second, unwanted answer that is already queued would arrive here and upset the exact
        // counts.
        driver.drainMain();
        ASSERT_EQ(details.size(), c.succeeds ? 1u : 0u) << c.reply;
        if (c.succeeds) {
            EXPECT_EQ(details[0]->accountId(), "42");
            EXPECT_EQ(details[0]->accountName(), "Nick");
            EXPECT_EQ(details[0]->headUrl, c.headUrl);
        } else {
            ASSERT_EQ(failures.size(), 1u) << c.reply;
            EXPECT_EQ(failures[0], c.failure) << c.reply;
        }
    }
    std::size_t before = server.requestCount();
    // Neither listener may be called, and the unchanged request count shows that the empty
    // platform was turned away before anything was sent.
    m->getUserInfoWithPlatform(
        std::string(""), [](int, const std::string&) { FAIL(); }, [](const auto&) { FAIL(); });
    driver.drainMain();
    EXPECT_EQ(server.requestCount(), before);
}

TEST_F(SocialAuthorizationModuleTest, ThemeForwardsReachTheLoginTheme) {
    auto m = module();
    m->setLayerForPadRoundCorner(0);
    m->setStatusBarStyle(1);
    auto image = VDSocialUtility::imageWithImageSimple(nullptr, pf::CGSize{2, 2});
    // A second image of another size, so the pointer comparison below shows which of the two
    // arguments became the back button's picture.
    auto unused = VDSocialUtility::imageWithImageSimple(nullptr, pf::CGSize{3, 3});
    m->setHeaderThemeWithBackgroundColor(pf::UIColor::redColor(), std::nullopt, unused, pf::UIColor::blueColor(),
                                         image);
    // Held by reference, so the checks after setDefaultTheme() see the changed theme and not a
    // copy.
    auto& theme = VDSocialConfig::currentConfig()->theme;
    EXPECT_FALSE(theme.boolValue(kVDSThemeCornerFlag));
    EXPECT_EQ(theme.integerValue(kVDSThemeStatusBarStyle), 1);
    EXPECT_EQ(theme.color(kVDSThemeHeaderBackgroundColor), pf::UIColor::redColor());
    EXPECT_EQ(theme.image(kVDSThemeGoBackImage), image);
    m->setDefaultTheme();
    // Off before, so the flag proves that the reset replaced a value that had been set.
    EXPECT_TRUE(theme.boolValue(kVDSThemeCornerFlag));
    EXPECT_EQ(theme.color(kVDSThemeHeaderTitleColor), pf::UIColor::blackColor());
}

} // namespace
