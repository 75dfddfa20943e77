/*
 * Drives one login kit through its two routes, the page in its own web view and a separate browser
 * app, against a loopback server, and compares what the delegate is told. A page login starts with
 * openWithExtraParams and ends on an address that finishes it or hands it to a browser, whose
 * answer comes back through handleOpenURL. Both routes share the serial "7", which keys the
 * waiting browser logins and is repeated in the reports. Pages, window closing and callbacks move
 * on while the driver runs the main loop, so results are read after pumping it. The address
 * helpers are tested last, without a kit or server.
 */
#include <gtest/gtest.h>

#include "platform/foundation/Date.h"
#include "platform/foundation/MutableDictionary.h"
#include "platform/net/URL.h"
#include "platform/net/URLRequest.h"
#include "platform/web/UIWebView.h"
#include "sdk/qq/Login/NSString_URLExtend.h"
#include "sdk/qq/tests/QQLoginFixture.h"

namespace {

// 7776000 seconds, the same number the page answers carry as expires_in.
constexpr double kNinetyDays = 90 * 24 * 3600;

class LoginViewKitTest : public QQLoginFixture {
public:
    // Held by the test as well as handed to the kit, so a test can read the reports and clear them
    // between logins.
    std::shared_ptr<RecordingLoginViewDelegate> delegate = std::make_shared<RecordingLoginViewDelegate>();
    std::shared_ptr<ZCLoginViewKit> kit;
    // A browser that takes logins and never answers.
    std::unique_ptr<FakeOtherApp> quietBrowser;

    void SetUp() override {
        QQLoginFixture::SetUp();
        kit = ZCLoginViewKit::initWithAppId(kAppId, std::nullopt, {"get_user_info", "add_share"}, delegate);
        // A fixed serial makes the reports predictable, such as "ok:7".
        kit->setSerial("7");
    }
    // Every load of the authorization page is answered by the next page, which goes on to its location by script
    // (none: it stays); the last page again.
    void answerPage(std::vector<std::string> locations) {
        // The server keeps the handler after this method returns, so the list lives on the heap,
        // and each request shortens the same list.
        auto remaining = std::make_shared<std::vector<std::string>>(std::move(locations));
        server.route("GET", "/oauth2.0/m_authorize", [remaining](const pf::FakeHttpServer::Request&) {
            // The list must hold at least one entry, since front() on an empty vector is
            // undefined. A page that should stay is passed as "", not as an empty list.
            std::string location = remaining->front();
            if (remaining->size() > 1) remaining->erase(remaining->begin());
            if (location.empty()) return pf::FakeHttpServer::Response::text(200, "<html><body>login</body></html>");
            // The location is pasted into a single-quoted script string, so it must contain no
            // quote or backslash.
            return pf::FakeHttpServer::Response::text(200, "<html><body><script>location.href = '" + location +
                                                               "';</script></body></html>");
        });
    }
    // Returns false if the driver gives up waiting. An older report satisfies the wait at once, so
    // clear delegate->calls before a second login in the same test.
    bool waitForReport() {
        // The pages come over the network; a login that ends on an address closes the window, which slides out
        // (0.3 s of virtual time) before the page ends and the login is reported.
        if (!driver.runMainUntil([&] { return !delegate->calls.empty() || kit->isClosing(); })) return false;
        if (delegate->calls.empty()) driver.advance(0.3);
        return driver.runMainUntil([&] { return !delegate->calls.empty(); });
    }
    // Asks the kit directly whether a load may go on, so a test can repeat the question without
    // fetching a page.
    bool navigate(const std::string& url) {
        return kit->webViewKitShouldStartLoadWithRequestNavigationType(*kit, pf::URLRequest(pf::URL::create(url)), 0);
    }
    // A browser login waiting for its return under the serial, its one-time key drawn from the fixed source.
    void startBrowserLogin() {
        if (!quietBrowser) quietBrowser = std::make_unique<FakeOtherApp>(std::vector<std::string>{"mqqbrowser"});
        // A failed ASSERT leaves only this helper; the calling test carries on.
        ASSERT_TRUE(kit->openWithSafari());
        // handleOpenURL accepts a return whose serial has an entry here, so the entry must exist
        // before a test sends one.
        ASSERT_EQ(kit->loginDict().count("7"), 1u);
    }
};

TEST_F(LoginViewKitTest, PageRedirectsEndTheLogin) {
    // An unset token or openId means the kit must hold none after that login.
    struct Case {
        std::string location;
        std::string report;
        std::optional<std::string> token, openId;
    } cases[] = {
        {"auth://127.0.0.1/#access_token=T1&openid=O1&expires_in=7776000", "ok:7", "T1", "O1"},
        {"auth://127.0.0.1/?access_token=T2&openid=O2&expires_in=7776000", "ok:7", "T2", "O2"},
        {"zozirov1101://cancel", "fail:7:nil", std::nullopt, std::nullopt},
        {"auth://127.0.0.1/#error=access_denied", "fail:7:nil", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.location);
        // Without this, waitForReport would return on the previous case's report.
        delegate->calls.clear();
        answerPage({c.location});
        ASSERT_TRUE(kit->openWithExtraParams(nullptr));
        ASSERT_TRUE(waitForReport());
        // Comparing the whole list also proves that the login was reported just once.
        EXPECT_EQ(delegate->calls, std::vector<std::string>{c.report});
        EXPECT_EQ(kit->accessToken(), c.token);
        EXPECT_EQ(kit->openId(), c.openId);
        if (c.token) {
            ASSERT_TRUE(kit->expirationDate());
            EXPECT_NEAR(kit->expirationDate()->timeIntervalSinceNow(), kNinetyDays, 1);
        }
        EXPECT_FALSE(kit->isOpen());
        EXPECT_EQ(kit->loginCount(), 0u);
        // The token of one case must not reach the next: the cancel case expects none right after
        // T2 was stored.
        kit->clearData();
    }
    // The page got the OAuth parameters.
    auto query = queryOf(requestsFor("/oauth2.0/m_authorize").front().target);
    EXPECT_EQ(query["response_type"], "token");
    EXPECT_EQ(query["client_id"], "1101");
    EXPECT_EQ(query["redirect_uri"], "auth://127.0.0.1/");
    EXPECT_EQ(query["display"], "mobile");
    // The two permissions given to initWithAppId arrive joined by a comma.
    EXPECT_EQ(query["scope"], "get_user_info,add_share");
    EXPECT_EQ(query["sdkv"], "2.2");
    // count() is used because operator[] would insert the missing key.
    EXPECT_EQ(query.count("browser_error"), 0u);
}

TEST_F(LoginViewKitTest, TheTwentyFirstLoadIsAllowedAndTheNextRefused) {
    kit->initWithUrl("http://127.0.0.1:9/page", "", kit);
    // Loads 1 to 21 pass and the 22nd, asked for after the loop, is refused.
    for (int load = 1; load <= 21; ++load)
        ASSERT_TRUE(navigate("http://127.0.0.1:9/page")) << load;
    EXPECT_FALSE(navigate("http://127.0.0.1:9/page"));
    // The refusal sets the count back to zero, so the following load is counted afresh and passes.
    EXPECT_EQ(kit->loginCount(), 0u);
    EXPECT_TRUE(navigate("http://127.0.0.1:9/page"));
}

TEST_F(LoginViewKitTest, BrowserRouteFallsBackToThePageOrTheErrorPage) {
    // No browser app: "fall_to_wv" reloads the page with "browser_error".
    answerPage({"auth://browser?fall_to_wv=1", "auth://127.0.0.1/#access_token=T&openid=O&expires_in=60"});
    ASSERT_TRUE(kit->openWithExtraParams(nullptr));
    ASSERT_TRUE(waitForReport());
    EXPECT_EQ(delegate->calls, std::vector<std::string>{"ok:7"});
    auto pages = requestsFor("/oauth2.0/m_authorize");
    // The first request was answered with "fall_to_wv" and the second with the token, so exactly
    // one reload took place.
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(queryOf(pages[1].target)["browser_error"], "1");

    // Without "fall_to_wv" the "redir" page is shown, titled "错误".
    kit->clearData();
    server.route("/error", pf::FakeHttpServer::Response::text(200, "<html><body>error</body></html>"));
    answerPage({"auth://browser?redir=" + server.url("/error")});
    ASSERT_TRUE(kit->openWithExtraParams(nullptr));
    // The error page is no login result, so the test waits for its request to reach the server
    // instead of for a report.
    ASSERT_TRUE(driver.runMainUntil([&] { return !requestsFor("/error").empty(); }));
    EXPECT_EQ(kit->webTitle(), "错误");
}

TEST_F(LoginViewKitTest, BrowserRouteReturnsTheCipheredToken) {
    FakeBrowser browser({"mqqbrowser", "https"});
    // Plays the system's part: the address the browser opens back is delivered to the kit as if
    // the app had been launched with it.
    pf::OtherApps::setOwnAppHandler([this](const std::string& url) { EXPECT_TRUE(kit->handleOpenURL(url)); });
    answerPage({"auth://browser"});
    ASSERT_TRUE(kit->openWithExtraParams(nullptr));
    ASSERT_TRUE(waitForReport());
    EXPECT_EQ(delegate->calls, std::vector<std::string>{"ok:7"});
    EXPECT_EQ(kit->accessToken(), "browser-token");
    EXPECT_EQ(kit->openId(), "browser-openid");
    ASSERT_EQ(browser.opened.size(), 1u);
    // rfind with position 0 matches at the start or not at all, so this is a prefix test.
    EXPECT_EQ(browser.opened[0].rfind("mqqbrowser://url=" + server.url("/oauth2.0/m_authorize") + "?", 0), 0u);
    EXPECT_EQ(browser.lastQuery["redirect_uri"], "zozirov1101://127.0.0.1/");
    EXPECT_EQ(browser.lastQuery["browser"], "1");
    EXPECT_EQ(browser.lastQuery["serial"], "7");
    EXPECT_NE(browser.opened[0].find("token_key="), std::string::npos);
    // The ciphered token travelled, never the token itself.
    EXPECT_EQ(browser.answer.find("browser-token"), std::string::npos);
    // Once the return is handled the login no longer waits, so its entry is gone.
    EXPECT_TRUE(kit->loginDict().empty());
}

TEST_F(LoginViewKitTest, BrowserReturns) {
    // An "error" alone is reported without an error object, while an added error_code yields one
    // whose code is 0. Serial 8 matches no waiting login, so the address is declined and nothing
    // is reported.
    struct Case {
        std::string fragment;
        bool handled;
        std::vector<std::string> reports;
    } cases[] = {
        {"error=access_denied&serial=7", true, {"fail:7:nil"}},
        {"error_code=100018&error=invalid_client&serial=7", true, {"fail:7:0"}},
        {"error=access_denied&serial=8", false, {}},
        {"access_token=00&serial=8", false, {}},
        {"serial=7&cb=window.canary%3D1%3Bx", true, {"fail:7:nil"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fragment);
        delegate->calls.clear();
        startBrowserLogin();
        EXPECT_EQ(kit->handleOpenURL("zozirov1101://127.0.0.1/#" + c.fragment), c.handled);
        // Runs whatever the return queued; for the declined cases it also gives a stray report the
        // chance to show up.
        driver.drainMain();
        EXPECT_EQ(delegate->calls, c.reports);
    }
    // Addresses that are neither the callback nor the app's own are not the kit's.
    startBrowserLogin();
    // The declined address leaves the login waiting, which is why the next line can still end it
    // without a new start.
    EXPECT_FALSE(kit->handleOpenURL("zozirov1101://elsewhere/#error=access_denied&serial=7"));
    EXPECT_TRUE(kit->handleOpenURL("zozirov1101://callback.login/return?error=access_denied&serial=7"));
}

TEST_F(LoginViewKitTest, ReturnRunsOnlyANamedCallbackOfAWaitingLogin) {
    answerPage({""});
    ASSERT_TRUE(kit->openWithExtraParams(nullptr));
    // The functions defined below belong to the loaded document, so loading has to finish first.
    ASSERT_TRUE(driver.runMainUntil([&] { return !kit->webView()->isLoading(); }));
    auto page = kit->webView();
    page->stringByEvaluatingJavaScriptFromString("var got = []; function done(p) { got.push(p.serial); }");

    // Not a name: nothing runs; the login still ends.
    startBrowserLogin();
    // Unescaped, the callback reads "window.canary=1;done", which would set canary if it were run
    // as script.
    EXPECT_TRUE(kit->handleOpenURL("zozirov1101://127.0.0.1/#serial=7&cb=window.canary%3D1%3Bdone"));
    driver.drainMain();
    // typeof gives "undefined" for an undeclared name, where reading the name itself would throw.
    EXPECT_EQ(page->stringByEvaluatingJavaScriptFromString("typeof canary"), "undefined");
    EXPECT_EQ(page->stringByEvaluatingJavaScriptFromString("got.length"), "0");

    // A serial nobody waits for: nothing runs.
    EXPECT_FALSE(kit->handleOpenURL("zozirov1101://127.0.0.1/#serial=9&cb=done"));
    driver.drainMain();
    EXPECT_EQ(page->stringByEvaluatingJavaScriptFromString("got.length"), "0");

    // A dotted name of a waiting login runs with the parameters.
    startBrowserLogin();
    EXPECT_TRUE(kit->handleOpenURL("zozirov1101://127.0.0.1/#serial=7&cb=done"));
    driver.drainMain();
    // A second call would have made this "7,7".
    EXPECT_EQ(page->stringByEvaluatingJavaScriptFromString("got.join()"), "7");
}

TEST_F(LoginViewKitTest, NetworkErrorOfThePageIsReported) {
    // The report is made within this call, so no pumping is needed, and the error's code is passed
    // on unchanged.
    kit->webViewKitDidLoadWithNetworkError(*kit, pf::Error::create("NSURLErrorDomain", -1009));
    EXPECT_EQ(delegate->calls, std::vector<std::string>{"fail:7:-1009"});
}

TEST(URLExtendTest, Helpers) {
    EXPECT_EQ(URLExtend::trim(" \n a b \t"), "a b");
    EXPECT_EQ(URLExtend::stringByEncodeUrl("a b"), "a%20b");
    // Text that is already escaped is not escaped twice, which would give "a%2520b".
    EXPECT_EQ(URLExtend::stringByEncodeUrl("a%20b"), "a%20b");
    EXPECT_EQ(URLExtend::stringByEncodeUrl("a/b?c=d&e"), "a%2Fb%3Fc%3Dd%26e");
    // Of the five pieces, "=2" has no key, "e=f=g" has two equals signs and "h" has none; these
    // are dropped, leaving a and b.
    auto params = URLExtend::dictionaryByParseUrlFromSeparator("x://h/p?a=1&=2&b=c%20d&e=f=g&h", "?");
    EXPECT_EQ(params->count(), 2u);
    EXPECT_EQ(params->textForKey("a"), "1");
    EXPECT_EQ(params->textForKey("b"), "c d");
    EXPECT_EQ(URLExtend::dictionaryByParseUrlFromSeparator("x://h/p", "#")->count(), 0u);
    // An empty dictionary still adds the "?", while a null one leaves the address as it was.
    EXPECT_EQ(ZCLoginViewKit::generateUrlString("http://h/p", pf::MutableDictionary::create()), "http://h/p?");
    EXPECT_EQ(ZCLoginViewKit::generateUrlString("http://h/p", nullptr), "http://h/p");
    EXPECT_EQ(ZCLoginViewKit::generateUrlString("http://h/p", pf::dict({{"k", pf::str("a b/")}})),
              "http://h/p?k=a%20b%2F");
}

} // namespace
