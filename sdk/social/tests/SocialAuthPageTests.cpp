/*
 * Drives the web login page with hand-made navigation URLs and load callbacks, and checks what it
 * reports and what it asks of its host. A test starts a login through the facade, takes the page
 * that the fake page class recorded, and calls the page's logic as a web view would. The answer
 * lands in an outcome that is new for each login, so its call count starts at zero. A few checks
 * build the logic directly, without a block, to reach paths that the facade does not take.
 */
#include "platform/foundation/Date.h"
#include "platform/net/URL.h"
#include "platform/net/URLErrors.h"
#include "sdk/social/core/VDSocialError.h"
#include "sdk/social/login/VDSocialLoginSDK_mbaas.h"
#include "sdk/social/tests/SocialLoginFakes.h"
#include "sdk/social/tests/SocialTestSupport.h"

#include <gtest/gtest.h>

namespace {

using socialtest::Outcome;

constexpr const char* kSuccess = "http://results.example.test/social/oauth/2.0/login_success";
constexpr const char* kError = "http://results.example.test/social/oauth/2.0/error";
// Seven parameters, which the success test counts in the response. The name is percent-encoded
// UTF-8 and must come out as 小明.
constexpr const char* kTokenParams = "access_token=web-token&expires_in=3600&session_key=wk&session_secret=ws"
                                     "&name=%E5%B0%8F%E6%98%8E&social_uid=7&media_uid=m7";

// The page as the facade shows it, driven with navigation URLs.
class SocialAuthPageTest : public ::testing::Test, public socialtest::SocialFixture {
protected:
    SocialAuthPageTest() {
        // The facade finds the page class by this name, so the fake has to be registered before
        // the first login.
        registered.add("VDSocialAuthViewController", pages);
        server.setDefaultHandler(
            [](const pf::FakeHttpServer::Request&) { return pf::FakeHttpServer::Response::text(200, "{}"); });
        VDSocialLoginSDK_mbaas::registerApiKey(std::string("the-api-key"));
        // A fixed value, so that the URL test has a crd to compare with.
        VDSocialConfig::currentConfig()->crd = "1.000000_2.000000_3.000000_4.000000";
    }
    // Starts a web login for the platform; its page.
    std::shared_ptr<socialtest::FakeAuthPage> open(const char* platform) {
        // A fresh outcome keeps answers of an earlier page in the same test out of this login's
        // counts.
        outcome = std::make_shared<Outcome>();
        VDSocialLoginSDK_mbaas::authorizeWithPlatformType(std::string(platform), std::vector<std::string>{"x"}, 2,
                                                          false, socialtest::recordInto(outcome));
        // Pages pile up when a test logs in repeatedly; the last one belongs to this login.
        return pages->pages.empty() ? nullptr : pages->pages.back();
    }
    std::shared_ptr<VDSocialUserInfo> stored(const char* platform) {
        return VDSocialUserVector::defaultUserVector()->getUserInfoWithPlatformType(platform);
    }

    socialtest::Registered registered;
    std::shared_ptr<socialtest::FakeAuthPageClass> pages = std::make_shared<socialtest::FakeAuthPageClass>();
    std::shared_ptr<Outcome> outcome;
};

TEST_F(SocialAuthPageTest, AuthorizationURLCarriesTheParameters) {
    auto page = open("renren");
    ASSERT_TRUE(page);
    ASSERT_EQ(page->host->loaded.size(), 1u);
    std::string url = page->host->loaded[0];
    auto parsed = pf::URL::create(url);
    ASSERT_TRUE(parsed);
    // Searching backwards from position 0 can match only at the start, so this is a test for the
    // prefix.
    EXPECT_EQ(url.rfind("https://auth.example.test/social/oauth/2.0/authorize?", 0), 0u);
    auto config = VDSocialConfig::currentConfig();
    // A list of pairs rather than a map, so the order of the parameters is checked along with
    // their values.
    std::vector<std::pair<std::string, std::string>> expected = {
        {"response_type", "token"}, {"redirect_uri", "oob"},      {"secure", "1"},         {"display", "mobile"},
        {"media_type", "renren"},   {"client_id", "the-api-key"}, {"cuid", *config->cuid}, {"cua", *config->cua},
        {"cut", *config->cut},      {"crd", *config->crd}};
    EXPECT_EQ(socialtest::formPairs(parsed->query()), expected);
    EXPECT_EQ(url.find(' '), std::string::npos);
    // The login in open() passes the permission "x", yet the facade's page does not ask for it.
    EXPECT_EQ(url.find("scope"), std::string::npos);
    // A permission list given to the page itself is asked for.
    VDSocialAuthPageLogic logic(std::string("renren"), std::vector<std::string>{"a", "b"}, nullptr);
    // The comma between the permissions is encoded as %2C, and the ampersands show that scope
    // stands between other parameters.
    EXPECT_NE(logic.generateURL().find("&scope=a%2Cb&"), std::string::npos);
}

TEST_F(SocialAuthPageTest, ErrorPageTable) {
    struct Case {
        std::string url;
        int status;
        std::optional<long> code;
    };
    // Status 2 is a cancel and carries no error; status 1 is a failure with one. Code 150 counts
    // as a cancel, whether it stands in the fragment or in the query. An error page without a code
    // still fails, with code 0.
    const std::vector<Case> cases = {
        {std::string(kError) + "#error_code=150", 2, std::nullopt},
        {std::string(kError) + "#error_code=100&error_msg=x", 1, 100},
        {std::string(kError) + "?error_code=150", 2, std::nullopt},
        {std::string(kError) + "?x=1#error_code=21330", 1, 21330},
        {std::string(kError), 1, 0},
    };
    for (const auto& c : cases) {
        auto page = open("sinaweibo");
        // False stops the navigation: the page has taken the URL as its result and does not load
        // it.
        EXPECT_FALSE(page->logic->webViewShouldStartLoadWithRequest(c.url, 0)) << c.url;
        ASSERT_EQ(outcome->calls, 1) << c.url;
        EXPECT_EQ(outcome->status, c.status) << c.url;
        EXPECT_EQ(outcome->platform, "sinaweibo");
        EXPECT_FALSE(outcome->response);
        // Checks that an error exists exactly when the row has a code, before the lines below
        // reach through the pointer.
        ASSERT_EQ(outcome->error != nullptr, c.code.has_value()) << c.url;
        if (c.code) {
            EXPECT_EQ(outcome->error->code(), *c.code);
            EXPECT_EQ(outcome->error->domain(), "Dadid Ovariv UVU");
            EXPECT_EQ(outcome->error->localizedDescription(), "授权过程发生错误");
        }
        EXPECT_EQ(page->host->closed, 1) << c.url;
    }
}

TEST_F(SocialAuthPageTest, SuccessPageStoresTheSessionAndReportsItsParameters) {
    // The parameters may follow either "#" or "?", and both forms must give the same session.
    for (const std::string& url :
         {std::string(kSuccess) + "#" + kTokenParams, std::string(kSuccess) + "?" + kTokenParams}) {
        // Removes what the previous round stored, so the second URL has to produce the session by
        // itself.
        VDSocialUserVector::defaultUserVector()->clearUserInfoWithPlatformType("qqweibo");
        auto page = open("qqweibo");
        EXPECT_FALSE(page->logic->webViewShouldStartLoadWithRequest(url, 0)) << url;
        ASSERT_EQ(outcome->calls, 1) << url;
        EXPECT_EQ(outcome->status, 0);
        EXPECT_EQ(outcome->platform, "qqweibo");
        auto response = pf::as<pf::Dictionary>(outcome->response);
        ASSERT_TRUE(response);
        EXPECT_EQ(response->count(), 7u);
        EXPECT_EQ(response->textForKey("access_token"), "web-token");
        EXPECT_EQ(response->textForKey("name"), "小明");
        EXPECT_EQ(page->host->closed, 1);
        auto session = stored("qqweibo");
        ASSERT_TRUE(session);
        EXPECT_TRUE(session->isTokenInfoValid());
        EXPECT_EQ(session->userName, "小明");
        // The reply's 3600 seconds count from the driver's clock. The exact comparison works only
        // while that clock stands still between storing and checking.
        EXPECT_DOUBLE_EQ(session->expires_in->timeIntervalSinceReferenceDate(), driver.now() + 3600);
        EXPECT_TRUE(pf::UserDefaults::standard()->dictionaryForKey("share_sdk_qqweibo"));
    }
}

TEST_F(SocialAuthPageTest, OtherNavigationsAreAllowed) {
    // Each address misses the success page in one respect. The scheme, the whole host and the
    // token all matter: a host that merely begins with the right name, or a success address inside
    // another URL's query, must not count.
    const std::vector<std::string> urls = {
        std::string(kSuccess) + "#expires_in=3600&session_key=k",                                    // no token
        "http://elsewhere.example.test/social/oauth/2.0/login_success#" + std::string(kTokenParams), // other host
        "http://results.example.test.evil.test/social/oauth/2.0/login_success#" + std::string(kTokenParams),
        "https://results.example.test/social/oauth/2.0/login_success#" + std::string(kTokenParams), // other scheme
        "http://elsewhere.example.test/?u=" + std::string(kSuccess) + "#" + kTokenParams,
        "https://auth.example.test/social/oauth/2.0/authorize?x=1",
        "not a url at all",
    };
    // One page serves all the URLs, since none of them may end the login.
    auto page = open("renren");
    for (const auto& url : urls) {
        EXPECT_TRUE(page->logic->webViewShouldStartLoadWithRequest(url, 0)) << url;
    }
    EXPECT_EQ(outcome->calls, 0);
    EXPECT_EQ(page->host->closed, 0);
    // The platform has an empty session in the store, so the pointer can be followed although
    // nobody logged in.
    EXPECT_FALSE(stored("renren")->access_token);
    // One loading indicator for the whole login, hidden after each load.
    EXPECT_EQ(page->host->indicators, std::vector<std::string>{"加载中"});
    page->logic->webViewDidFinishLoad();
    page->logic->webViewDidFinishLoad();
    EXPECT_EQ(page->host->hidden, 2);
    EXPECT_TRUE(page->host->scripts.empty()); // no viewport change for this platform
}

TEST_F(SocialAuthPageTest, WeiboPagesGetTheViewportOfTheWebView) {
    for (const char* platform : {"sinaweibo", "qqweibo"}) {
        auto page = open(platform);
        // No navigation was announced before this load finished, so there is no indicator to hide,
        // as the last check expects.
        page->logic->webViewDidFinishLoad();
        ASSERT_EQ(page->host->scripts.size(), 1u);
        EXPECT_NE(page->host->scripts[0].find("document.getElementsByName(\"viewport\")"), std::string::npos);
        // The width is written with six decimals, so the text must match 320.000000 and not 320.
        EXPECT_NE(page->host->scripts[0].find("width=320.000000, initial-scale=1.0, minimum-scale=1.0, "
                                              "maximum-scale=1.0, user-scalable=no"),
                  std::string::npos);
        EXPECT_EQ(page->host->hidden, 0); // no indicator was made yet
    }
}

TEST_F(SocialAuthPageTest, LoadFailuresTable) {
    struct Case {
        std::shared_ptr<pf::Error> error;
        bool ends;
    };
    // Domain and code decide together. Code 102 is ignored in the WebKit domain but ends the login
    // in the URL domain, and 101 ends it even in the WebKit domain.
    const std::vector<Case> cases = {
        {pf::Error::create(pf::kURLErrorDomain, pf::kURLErrorCancelled), false},
        {pf::Error::create("WebKitErrorDomain", 102), false},
        {pf::Error::create("WebKitErrorDomain", 101), true},
        {pf::Error::create(pf::kURLErrorDomain, pf::kURLErrorTimedOut), true},
        {pf::Error::create(pf::kURLErrorDomain, 102), true},
    };
    for (const auto& c : cases) {
        auto page = open("renren");
        page->logic->webViewDidFailLoadWithError(c.error);
        EXPECT_EQ(outcome->calls, c.ends ? 1 : 0) << c.error->description();
        EXPECT_EQ(page->host->closed, c.ends ? 1 : 0);
        if (c.ends) {
            EXPECT_EQ(outcome->status, 1);
            // Compares pointers: the load error is handed on as it is, not wrapped in a new one.
            EXPECT_EQ(outcome->error, c.error);
            EXPECT_EQ(outcome->platform, "renren");
        }
    }
    // Without a block the failure is shown as an alert.
    VDSocialAuthPageLogic logic(std::string("renren"), std::nullopt, nullptr);
    // With nobody to report to, the code and the description go into the alert's text.
    logic.webViewDidFailLoadWithError(pf::Error::createWithDescription(pf::kURLErrorDomain, -1001, "timed out"));
    EXPECT_EQ(alerts->alerts.back().message, "错误ID:-1001\n错误信息:timed out");
}

TEST_F(SocialAuthPageTest, CloseRequests) {
    auto page = open("kaixin");
    page->logic->userDidCancel();
    EXPECT_EQ(outcome->calls, 1);
    EXPECT_EQ(outcome->status, 2);
    EXPECT_FALSE(outcome->error);
    EXPECT_EQ(outcome->platform, "kaixin");
    EXPECT_EQ(page->host->closed, 1);
    page->logic->userDidCancel();
    EXPECT_EQ(outcome->calls, 1); // reported once
    // Only the report is limited to once; the second cancel asks the host to close again.
    EXPECT_EQ(page->host->closed, 2);

    // Closing while loading: the page's focus goes, and later delegate calls are not heard.
    page = open("kaixin");
    page->logic->viewControllerWillClose();
    EXPECT_EQ(page->host->scripts, std::vector<std::string>{"document.activeElement.blur()"});
    page->logic->webViewDidFailLoadWithError(pf::Error::create(pf::kURLErrorDomain, pf::kURLErrorTimedOut));
    // Even a complete success address is now an ordinary navigation, so a login cannot succeed
    // after its page began to close.
    EXPECT_TRUE(page->logic->webViewShouldStartLoadWithRequest(std::string(kSuccess) + "#" + kTokenParams, 0));
    EXPECT_EQ(outcome->calls, 0);

    // A page attached to a social page does not close itself.
    VDSocialAuthPageLogic attached(std::string("renren"), std::nullopt, nullptr);
    auto host = std::make_shared<socialtest::RecordingPageHost>();
    attached.setHost(host);
    // The flag has to be set before the cancel, which then leaves closing to the page around it.
    attached.setIsAttachedToSocialPage(true);
    attached.userDidCancel();
    EXPECT_EQ(host->closed, 0);
}

} // namespace
