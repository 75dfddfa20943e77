/*
 * Runs the login session against a fake server, fake apps, a virtual clock and an injected network
 * state. A test starts authorize, the answer comes back through a web page, another app or the
 * browser, and the recording delegate plus the session's token, open id and expiry show the
 * outcome. Results arrive asynchronously, so tests run the main loop until a condition holds or
 * move the clock by hand. The reachability source, login counter, script bridge and own-app
 * handler are shared by the process, which is why SetUp installs state and TearDown clears it.
 */
#include <gtest/gtest.h>

#include "platform/foundation/Date.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Literals.h"
#include "platform/net/ReachabilitySource.h"
#include "platform/testing/FakeClock.h"
#include "sdk/qq/Login/OpenApi.h"
#include "sdk/qq/Login/ZCWebViewLoadJs.h"
#include "sdk/qq/Login/ZozirovOAuth.h"
#include "sdk/qq/ZCOSDKJSBridge.h"
#include "sdk/qq/ZozirovApi/ZozirovApiInterface.h"
#include "sdk/qq/tests/QQLoginFixture.h"
#include "sdk/qq/tests/ZozirovSessionFixture.h"

namespace {

using pf::dict;
using pf::str;

// In seconds, 7776000, the same number the web cases send as expires_in.
constexpr double kNinetyDays = 90 * 24 * 3600;
// The lifetime expected when an app's reply carries no expires_in.
constexpr double kThirtyDays = 30 * 24 * 3600;

// A session of the application id "1101" with its own scripts, the network up, and every URL the app is opened
// with handed to the session class, as the app delegate does.
class SessionLoginTest : public QQLoginFixture {
public:
    std::shared_ptr<RecordingSessionDelegate> delegate = std::make_shared<RecordingSessionDelegate>();
    std::shared_ptr<pf::InjectedReachabilitySource> network =
        std::make_shared<pf::InjectedReachabilitySource>(pf::kReachabilityFlagsReachable);
    std::shared_ptr<ZozirovOAuth> session;

    void SetUp() override {
        QQLoginFixture::SetUp();
        // Replaced before the session is created, so the session starts out with the injected
        // network state.
        pf::ReachabilitySource::setShared(network);
        // The counter is static; logins of earlier tests would otherwise bring the rebuild of the
        // script host forward.
        ZozirovOAuth::setLoginCounter(0);
        session = ZozirovOAuth::initWithAppId(kAppId, delegate);
        ASSERT_TRUE(session);
        pf::OtherApps::setOwnAppHandler([](const std::string& url) { ZozirovOAuth::HandleOpenURL(url); });
    }
    void TearDown() override {
        // The session is let go before the shared state it worked with is cleared.
        session.reset();
        OpenApi::clearParam();
        ZCWebViewLoadJs::clear();
        if (auto shared = ZCOSDKJSBridge::shareInstance()) shared->deinit();
        // The source is process-wide and would otherwise carry this test's flags into the next
        // one.
        pf::ReachabilitySource::setShared(nullptr);
        QQLoginFixture::TearDown();
    }
    // Every load of the authorization page goes on by script to the location (none: the page stays).
    void answerPage(const std::string& location) {
        // The location is captured by value because the handler runs long after answerPage has
        // returned. It lands inside a single-quoted script string, so it must not contain a single
        // quote itself.
        server.route("GET", "/oauth2.0/m_authorize", [location](const pf::FakeHttpServer::Request&) {
            std::string script = location.empty() ? "" : "<script>location.href = '" + location + "';</script>";
            return pf::FakeHttpServer::Response::text(200, "<html><body>login" + script + "</body></html>");
        });
    }
    // True means the delegate heard something, not that the login succeeded; the caller checks
    // which call came. The scopes are fixed, and the app route test relies on them.
    bool login(bool inSafari = false) {
        // Old reports would end the waits below at once.
        delegate->calls.clear();
        EXPECT_TRUE(session->authorize({"get_user_info", "add_share"}, inSafari));
        // A web login that ends on an address closes the window, which slides out (0.3 s of virtual time) before
        // the page ends and the login is reported.
        auto closing = [&] { return session->loginViewKit() && session->loginViewKit()->isClosing(); };
        // Waits for a report or for the window to begin closing, since the slide-out needs the
        // clock moved and running the loop alone would not finish it. With no network the report
        // comes without a window, and the clock stays put.
        if (!driver.runMainUntil([&] { return !delegate->calls.empty() || closing(); })) return false;
        if (delegate->calls.empty()) driver.advance(0.3);
        // A token without an open id is reported once the open id has come back from the network.
        return driver.runMainUntil([&] { return !delegate->calls.empty(); });
    }
    // Asks for the shared bridge on each call, because the eleventh login replaces it.
    std::string script(const std::string& text) { return ZCOSDKJSBridge::shareInstance()->evaluateJavascript(text); }
    // Comparing the whole list also catches a second report of the same login. The lifetime may
    // differ by 2 seconds, leaving room for time passing between login and check.
    void expectLoggedIn(const std::string& token, const std::string& openId, double lifetime) {
        EXPECT_EQ(delegate->calls, std::vector<std::string>{"zozirovDidLogin"});
        EXPECT_EQ(session->accessToken(), token);
        EXPECT_EQ(session->openId(), openId);
        ASSERT_TRUE(session->expirationDate());
        EXPECT_NEAR(session->expirationDate()->timeIntervalSinceNow(), lifetime, 2);
        EXPECT_TRUE(session->isSessionValid());
    }
};

// Seven logins run on one session with a logout before each. That stays below the eleventh login,
// which would replace the script host whose own login counter is read here.
TEST_F(SessionLoginTest, WebRouteOutcomes) {
    server.route("GET", "/oauth2.0/m_me", [](const pf::FakeHttpServer::Request&) {
        return pf::FakeHttpServer::Response::text(200, "callback( {\"client_id\":\"1101\",\"openid\":\"MEOPEN\"} );\n");
    });
    // Takes the browser's scheme for the whole test. A case without a browserReply gets the fake's
    // own answer, seen in the expected browser-token and browser-openid.
    FakeBrowser browser({"mqqbrowser"});
    struct Case {
        std::string location;
        std::optional<std::string> browserReply;
        std::string call;
        std::string token, openId;
    } cases[] = {
        {"auth://127.0.0.1/#access_token=T1&openid=O1&expires_in=7776000", {}, "zozirovDidLogin", "T1", "O1"},
        {"auth://127.0.0.1/?access_token=T2&openid=O2&expires_in=7776000", {}, "zozirovDidLogin", "T2", "O2"},
        {"auth://127.0.0.1/#access_token=T3&expires_in=7776000", {}, "zozirovDidLogin", "T3", "MEOPEN"},
        {"zozirov1101://cancel", {}, "zozirovDidNotLogin:YES", "", ""},
        {"auth://browser", {}, "zozirovDidLogin", "browser-token", "browser-openid"},
        {"auth://browser", "error=access_denied", "zozirovDidNotLogin:YES", "", ""},
        {"auth://browser", "error_code=100044&error=invalid_scope", "zozirovDidNotLogin:NO", "", ""},
    };
    // Counts successes only: the four zozirovDidLogin cases expect the script to say 1, 2, 3 and
    // 4, while cancelled and failed logins leave the number alone.
    int logins = 0;
    bool inSafari = false; // the flag changes nothing: the cases take turns with either value
    for (const Case& c : cases) {
        SCOPED_TRACE(c.location + " " + c.browserReply.value_or("") + (inSafari ? " YES" : " NO"));
        session->logout(nullptr);
        browser.reply = c.browserReply;
        answerPage(c.location);
        ASSERT_TRUE(login(inSafari));
        inSafari = !inSafari;
        if (c.call == "zozirovDidLogin") {
            expectLoggedIn(c.token, c.openId, kNinetyDays);
            EXPECT_EQ(script("zozirov.result.logins"), std::to_string(++logins));
        } else {
            // YES goes with a cancel, whether by the cancel address or by access_denied;
            // invalid_scope is a plain failure and gives NO.
            EXPECT_EQ(delegate->calls, std::vector<std::string>{c.call});
            EXPECT_FALSE(session->isSessionValid());
        }
        // Whatever the outcome, the network watch must not still be running with both its parts.
        EXPECT_FALSE(session->reachHost() && session->timer());
    }
    // The open-id fetch carried the token of its login.
    auto fetches = requestsFor("/oauth2.0/m_me");
    // Just the T3 case lacks an open id in its address, so a second fetch would mean one was asked
    // for needlessly.
    ASSERT_EQ(fetches.size(), 1u);
    EXPECT_EQ(queryOf(fetches[0].target)["access_token"], "T3");
    EXPECT_EQ(queryOf(fetches[0].target)["oauth_consumer_key"], "1101");
}

// The app route is taken when a matching scheme is installed, and QQ's second scheme decides
// whether the request travels on the general pasteboard or a named one.
TEST_F(SessionLoginTest, AppRouteThroughQQOrQZone) {
    struct Case {
        std::vector<std::string> schemes;
        bool general;
        std::string launchPrefix;
    } cases[] = {
        {{"mqqOpensdkSSoLogin"}, false, "mqqOpensdkSSoLogin://SSoLogin/zozirov1101/"},
        {{"mqqOpensdkSSoLogin", "mqqopensdkapiV2"}, true, "mqqOpensdkSSoLogin://SSoLogin/zozirov1101/"},
        {{"mqzoneopensdkapi"}, false, "mqzoneopensdkapi://qzapp/zozirov1101/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.launchPrefix + (c.general ? " general" : " named"));
        session->logout(nullptr);
        // Lives for one case. The last case expects the QZone address, so the QQ scheme of the
        // case before must be gone by then.
        FakeLoginApp app(c.schemes);
        // Has no expires_in, hence the thirty days expected below.
        app.reply = dict({{"openid", str("APPOPEN")}, {"access_token", str("APPTOKEN")}, {"encrytoken", str("ENC")}});
        ASSERT_TRUE(login());
        expectLoggedIn("APPTOKEN", "APPOPEN", kThirtyDays);
        ASSERT_EQ(app.opened.size(), 1u);
        // rfind from position 0 can match only at the start, so this is a prefix test; the rest of
        // the address is left open.
        EXPECT_EQ(app.opened[0].rfind(c.launchPrefix, 0), 0u) << app.opened[0];
        EXPECT_EQ(app.general, c.general);
        ASSERT_TRUE(app.request);
        EXPECT_EQ(app.request->textForKey("scope"), "get_user_info,add_share");
        EXPECT_EQ(app.request->textForKey("client_id"), "1101");
        EXPECT_EQ(app.request->textForKey("response_type"), "token");
        EXPECT_EQ(session->encryToken(), "ENC");
        // With an app answering, the web page must not be requested as well.
        EXPECT_TRUE(requestsFor("/oauth2.0/m_authorize").empty());
    }
    // The user cancelling in the app.
    FakeLoginApp app({"mqqOpensdkSSoLogin"});
    app.reply = dict({{"user_cancelled", str("YES")}});
    ASSERT_TRUE(login());
    EXPECT_EQ(delegate->calls, std::vector<std::string>{"zozirovDidNotLogin:YES"});
}

// Token, open id and expiry are kept in the script, so each setter and getter is a round trip
// through JavaScript text. Values must come back unchanged, whatever characters they hold.
TEST_F(SessionLoginTest, TokenOpenIdAndExpiryComeFromTheScript) {
    // The first string mixes a quote, a backslash, a newline and a closing tag; the other two
    // would end a string literal and then assign canary. Pasted in unescaped, they would come back
    // altered or run as code.
    for (const std::string& evil : {std::string("a'b\\c\nd</script>e"), std::string("';window.canary=1;'"),
                                    std::string("\\';window.canary=1;//")}) {
        SCOPED_TRACE(evil);
        session->setAccessToken(evil);
        session->setOpenId(evil + "-open");
        EXPECT_EQ(script("zozirov.oauth.accessToken"), evil);
        EXPECT_EQ(session->accessToken(), evil);
        EXPECT_EQ(session->openId(), evil + "-open");
        // Still undefined means that no part of the value was executed.
        EXPECT_EQ(script("typeof canary"), "undefined");
    }
    // Through an app's reply and the login's completion too.
    FakeLoginApp app({"mqqOpensdkSSoLogin"});
    app.reply = dict({{"openid", str("x'); window.canary = 1; ('")}, {"access_token", str("</script>'\\\n")}});
    ASSERT_TRUE(login());
    EXPECT_EQ(session->accessToken(), "</script>'\\\n");
    EXPECT_EQ(session->openId(), "x'); window.canary = 1; ('");
    EXPECT_EQ(script("typeof canary"), "undefined");

    // The expiry travels as milliseconds; validity follows it.
    session->setExpirationDate(pf::Date::dateWithTimeIntervalSince1970(pf::Date::date()->timeIntervalSince1970() + 60));
    EXPECT_TRUE(session->isSessionValid());
    // The expiry lies 60 seconds ahead, so 61 seconds of virtual time take the session just past
    // it.
    driver.clock().advance(61);
    EXPECT_FALSE(session->isSessionValid());
    // "expires_in" 0 from an app never expires.
    app.reply = dict({{"openid", str("O")}, {"access_token", str("T")}, {"expires_in", str("0")}});
    ASSERT_TRUE(login());
    // Ten years is far beyond the thirty-day default, so a 0 treated as a missing value would fail
    // here.
    driver.clock().advance(10 * 365 * 24 * 3600.0);
    EXPECT_TRUE(session->isSessionValid());
    // Logout clears the script's values.
    session->logout(nullptr);
    EXPECT_FALSE(session->accessToken());
    EXPECT_FALSE(session->openId());
    EXPECT_FALSE(session->expirationDate());
    EXPECT_FALSE(session->isOpenIdValid());
}

// A session that already holds a token, open id and expiry is checked with the server first. A ret
// of 0 counts as a login without any page; another value leads to the page.
TEST_F(SessionLoginTest, LoginCheckWithTheEncryptedToken) {
    session->setAccessToken("TOKEN");
    session->setOpenId("OPEN");
    session->setExpirationDate(
        pf::Date::dateWithTimeIntervalSince1970(pf::Date::date()->timeIntervalSince1970() + 600));
    // The hashed text is a fixed prefix, the token TOKEN, the application id 1101, the open id
    // OPEN and a fixed ending, joined without separators, so the order of the parts matters.
    auto expected = ZozirovApiUtil::md5(std::string("kovrelq&lib&wuxtp***58213%%TOKEN1101OPENplome4.7"));
    EXPECT_EQ(session->localEncrytedToken(), expected);

    // The handler holds this by reference, so changing it later changes the next answer; it has to
    // live as long as requests can arrive.
    std::string ret = "0";
    server.route("GET", "/user/user_login_statis", [&ret](const pf::FakeHttpServer::Request&) {
        return pf::FakeHttpServer::Response::text(200, "_Callback({\"ret\":" + ret + ",\"msg\":\"\"});");
    });
    // The page stays open without answering, so the full login at the end gets no further than its
    // request.
    answerPage("");
    delegate->calls.clear();
    ASSERT_TRUE(session->authorize({"get_user_info"}));
    ASSERT_TRUE(driver.runMainUntil([&] { return !delegate->calls.empty(); }));
    EXPECT_EQ(delegate->calls, std::vector<std::string>{"zozirovDidLogin"});
    auto checks = requestsFor("/user/user_login_statis");
    ASSERT_EQ(checks.size(), 1u);
    auto query = queryOf(checks[0].target);
    EXPECT_EQ(query["encrytoken"], expected);
    EXPECT_EQ(query["oauth_consumer_key"], "1101");
    EXPECT_EQ(query["access_token"], "TOKEN");
    EXPECT_EQ(query["openid"], "OPEN");

    // Any other answer starts a full login: the login page opens.
    ret = "100015";
    // login() would not do here: the page never answers, so no report would come and its wait
    // would fail.
    ASSERT_TRUE(session->authorize({"get_user_info"}));
    ASSERT_TRUE(driver.runMainUntil([&] { return !requestsFor("/oauth2.0/m_authorize").empty(); }));
    EXPECT_EQ(queryOf(requestsFor("/oauth2.0/m_authorize")[0].target)["scope"], "get_user_info");
}

// SetUp leaves the counter at 0. Ten logins keep the same web view and bridge, and the eleventh
// gets new ones.
TEST_F(SessionLoginTest, TheEleventhLoginRebuildsTheScriptHost) {
    network->setFlags(0); // every web login ends at once
    auto view = session->webView();
    // Holding the old bridge keeps its address from being reused, so the later inequality really
    // means another object.
    auto bridge = ZCOSDKJSBridge::shareInstance();
    for (int count = 1; count <= 10; ++count) {
        ASSERT_TRUE(login());
        EXPECT_EQ(session->webView(), view) << count;
        EXPECT_EQ(ZCOSDKJSBridge::shareInstance(), bridge) << count;
    }
    ASSERT_TRUE(login());
    EXPECT_NE(session->webView(), view);
    EXPECT_NE(ZCOSDKJSBridge::shareInstance(), bridge);
    // The eleventh login is counted as the first of the new host, so the counter reads 1 rather
    // than 11.
    EXPECT_EQ(ZozirovOAuth::loginCounter(), 1);
    // The new host still logs in.
    EXPECT_EQ(delegate->calls.back(), "zozirovDidNotNetWork");
}

// Goes through the ways a lost connection shows itself: down from the start, lost with a notice,
// lost without one, and reported by the page's own error. Each part sets the flags and clears the
// records it depends on.
TEST_F(SessionLoginTest, NetworkWatch) {
    // No network at the start: no page, the delegate hears of it.
    network->setFlags(0);
    ASSERT_TRUE(login());
    // Runs what is still queued, so a late second report would be caught by the comparison below.
    driver.drainMain();
    EXPECT_EQ(delegate->calls, std::vector<std::string>{"zozirovDidNotNetWork"});
    EXPECT_TRUE(requestsFor("/oauth2.0/m_authorize").empty());
    EXPECT_FALSE(session->timer());
    // The route itself answers NO ("false" to the script); the session delegate hears it once for each.
    delegate->calls.clear();
    EXPECT_FALSE(session->authorizeWithZozirovAppAuthInSafari(false, {"get_user_info"}, session));
    EXPECT_EQ(script("oauth.authorizeInWebviewKitWithParams(JSON.stringify({permission: 'get_user_info', "
                     "appid: '1101', appScheme: 'zozirov1101'}))"),
              "false");
    // One entry for the native call and one for the call made from the script.
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"zozirovDidNotNetWork", "zozirovDidNotNetWork"}));
    EXPECT_FALSE(session->timer());
    EXPECT_TRUE(requestsFor("/oauth2.0/m_authorize").empty());

    // Lost while the page is open and the change is told: one alert at once, then the watch stops.
    network->setFlags(pf::kReachabilityFlagsReachable);
    answerPage("");
    delegate->calls.clear();
    ASSERT_TRUE(session->authorize({"get_user_info"}, false));
    ASSERT_TRUE(driver.runMainUntil([&] { return !requestsFor("/oauth2.0/m_authorize").empty(); }));
    ASSERT_TRUE(session->timer());
    // Passes the 1 s and 2 s marks with the network up; the timer alone must not raise an alert.
    driver.advance(2.5);
    EXPECT_TRUE(alerts->alerts.empty());
    network->setFlags(0);
    // The change is delivered through the main loop, so the clock does not have to move for this
    // alert.
    driver.drainMain();
    EXPECT_EQ(alerts->alerts, std::vector<std::string>{"网络错误 / 网络连接不可用。 / 我知道啦"});
    EXPECT_FALSE(session->timer());
    // Three more seconds without a second alert show that the timer really ended.
    driver.advance(3);
    EXPECT_EQ(alerts->alerts.size(), 1u);
    session->loginViewKit()->doClose();
    driver.advance(0.3); // the window slides out, then the page ends

    // Lost while the page is open and no change is told (changes cannot be watched here): the timer shows the
    // alert at 1 s, 2 s and 3 s while the network stays down, none while it is back, again when it is lost
    // again, and none once the page is closed.
    network->setFlags(pf::kReachabilityFlagsReachable);
    // Leaves the timer as the only way to notice the loss.
    network->setRefusesWatching(true);
    alerts->alerts.clear();
    delegate->calls.clear();
    ASSERT_TRUE(session->authorize({"get_user_info"}, false));
    ASSERT_TRUE(driver.runMainUntil([&] { return session->loginViewKit()->isOpen(); }));
    ASSERT_TRUE(session->timer());
    network->setFlags(0);
    for (size_t second = 1; second <= 3; ++second) {
        // The half steps pin the moment of each alert: for second = 2 there is one alert at 1.5 s
        // and the second at 2.0 s.
        driver.advance(0.5);
        EXPECT_EQ(alerts->alerts.size(), second - 1) << second;
        driver.advance(0.5);
        EXPECT_EQ(alerts->alerts.size(), second) << second;
    }
    EXPECT_EQ(alerts->alerts.back(), "网络错误 / 网络连接不可用。 / 我知道啦");
    network->setFlags(pf::kReachabilityFlagsReachable);
    driver.advance(3);
    EXPECT_EQ(alerts->alerts.size(), 3u);
    network->setFlags(0);
    driver.advance(2);
    // The three alerts from before plus one for each of the two seconds down again.
    EXPECT_EQ(alerts->alerts.size(), 5u);
    session->loginViewKit()->doClose();
    driver.advance(0.3);
    EXPECT_FALSE(session->timer());
    driver.advance(3);
    EXPECT_EQ(alerts->alerts.size(), 5u);
    // Closing the window by hand counts as a cancel, and the five alerts brought the delegate
    // nothing.
    EXPECT_EQ(delegate->calls, std::vector<std::string>{"zozirovDidNotLogin:YES"});
    network->setRefusesWatching(false);

    // The page failing for want of a connection reports no network; another failure a failed login.
    for (long code : {-1009L, -1001L}) {
        network->setFlags(pf::kReachabilityFlagsReachable);
        alerts->alerts.clear();
        delegate->calls.clear();
        ASSERT_TRUE(session->authorize({"get_user_info"}, false));
        ASSERT_TRUE(driver.runMainUntil([&] { return session->loginViewKit() && session->loginViewKit()->isOpen(); }));
        auto kit = session->loginViewKit();
        kit->webViewKitDidLoadWithNetworkError(*kit, pf::Error::create("NSURLErrorDomain", code));
        if (code == -1009) {
            EXPECT_EQ(delegate->calls, std::vector<std::string>{"zozirovDidNotNetWork"});
            EXPECT_EQ(alerts->alerts.size(), 1u);
        } else {
            EXPECT_EQ(delegate->calls, std::vector<std::string>{"zozirovDidNotLogin:NO"});
            EXPECT_TRUE(alerts->alerts.empty());
        }
        EXPECT_FALSE(session->timer());
        // Closes the window so that the next round opens its own; whatever this reports is cleared
        // at the start of that round.
        kit->doClose();
    }
}

TEST_F(SessionLoginTest, SchemeMissingShowsTheConfigurationAlert) {
    // An Info dictionary without URL types.
    write(resources + "/Info.plist", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                                     "<key>ZozirovJsUpdateHost</key><string>127.0.0.1:9</string></dict></plist>\n");
    // Without the reset the dictionary read earlier, with its URL types, could still be in use.
    pf::Bundle::resetMain();
    delegate->calls.clear();
    // Answers true although no login begins; the alert is the only sign, and the delegate hears
    // nothing.
    EXPECT_TRUE(session->authorize({"get_user_info"}, false));
    driver.drainMain();
    EXPECT_TRUE(delegate->calls.empty());
    EXPECT_EQ(alerts->alerts,
              std::vector<std::string>{"配置错误 / 应用工程配置错误，scheme没有配置，请参考SDK使用文档 / 我知道啦"});
}

TEST_F(SessionLoginTest, UrlHandlingAndProbes) {
    // Form encoding: the space becomes a plus, the characters ~ - . _ stay, and é turns into its
    // two UTF-8 bytes, C3 A9.
    EXPECT_EQ(ZozirovOAuth::urlencode("a b~é-._"), "a+b~%C3%A9-._");
    EXPECT_FALSE(ZozirovOAuth::iphoneQQInstalled());
    FakeOtherApp qq({"mqqOpensdkSSoLogin", "mqq"});
    EXPECT_TRUE(ZozirovOAuth::iphoneQQInstalled());
    EXPECT_FALSE(ZozirovOAuth::iphoneQQSupportSSOLogin()); // version 2 on a system of version 7
    FakeOtherApp qzone({"mqzoneopensdkapiV2"});
    EXPECT_TRUE(ZozirovOAuth::iphoneQZoneInstalled());
    EXPECT_TRUE(ZozirovOAuth::iphoneQZoneSupportSSOLogin());
    // Logout tells the delegate that answers it, else the object given.
    auto other = std::make_shared<RecordingSessionDelegate>();
    // The recorder claims only the optional methods listed in answers. The session's own delegate
    // does not list this one yet, so the object passed in is told.
    other->answers.insert("zozirovDidLogout");
    session->logout(other);
    EXPECT_EQ(other->calls, std::vector<std::string>{"zozirovDidLogout"});
    delegate->answers.insert("zozirovDidLogout");
    delegate->calls.clear();
    session->logout(other);
    EXPECT_EQ(delegate->calls, std::vector<std::string>{"zozirovDidLogout"});
    // Still one call from the first logout: once the session's delegate answers, the passed object
    // is skipped.
    EXPECT_EQ(other->calls.size(), 1u);
    // A URL that is nobody's.
    EXPECT_FALSE(ZozirovOAuth::HandleOpenURL("other://x"));
    // Carrying the application's own scheme is not enough for this older check.
    EXPECT_FALSE(session->oldCanhandleOpenURL("zozirov1101://callback.login/x"));
}

// A waiting login is kept in loginDict under its kit's serial. A failure reported by a different
// kit with that serial removes the entry but must not reach the delegate.
TEST_F(SessionLoginTest, ReportsOfAnotherKitOnlyEndTheLogin) {
    answerPage("");
    ASSERT_TRUE(session->authorize({"get_user_info"}, false));
    ASSERT_TRUE(driver.runMainUntil([&] { return session->loginViewKit() && session->loginViewKit()->isOpen(); }));
    auto serial = session->loginViewKit()->serial();
    ASSERT_TRUE(serial);
    ASSERT_EQ(session->loginDict().count(*serial), 1u);
    auto other = ZCLoginViewKit::init();
    session->loginViewKitDidFailuredWithErrorSerial(*other, nullptr, serial);
    EXPECT_EQ(session->loginDict().count(*serial), 0u);
    EXPECT_TRUE(delegate->calls.empty());
    // The session's own kit closing later finds the login gone.
    session->loginViewKit()->doClose();
    // With the entry gone, closing the window finds nothing to report, where it would otherwise
    // count as a cancel.
    EXPECT_TRUE(delegate->calls.empty());
}

TEST_F(SessionLoginTest, BrowserReturnHandedOverByTheScript) {
    // Records the opened address but sends nothing back, so the test can build the browser's
    // return itself.
    FakeOtherApp quiet({"mqqbrowser"});
    answerPage("auth://browser");
    ASSERT_TRUE(session->authorize({"get_user_info"}, false));
    ASSERT_TRUE(driver.runMainUntil([&] { return !quiet.opened.empty(); }));
    // The opened address carries the key for encrypting the token and the serial of the waiting
    // login; the return has to use both to be accepted.
    auto query = QQWebViewKit::dictionaryByParseUrlFromSeparator(quiet.opened[0], "?");
    std::string token = ZcApiTool::encryAccessToken(std::string("SCRIPT-TOKEN"), query["token_key"]).value_or("");
    std::string url =
        "zozirov1101://127.0.0.1/#access_token=" + token + "&openid=SO&expires_in=3600&serial=" + query["serial"];
    // The kit took the return: the native answers "NO", the script has nothing more to do.
    EXPECT_EQ(session->jsCallHandleOpenURLByOAuth(dict({{"urlStr", str(ZozirovOAuth::urlencode(url))}})), "NO");
    ASSERT_TRUE(driver.runMainUntil([&] { return !delegate->calls.empty(); }));
    // The token comes out in plain form, so the kit decrypted it with the key it had sent.
    expectLoggedIn("SCRIPT-TOKEN", "SO", 3600);
    // The same return again names no waiting login.
    EXPECT_FALSE(session->loginViewKit()->handleOpenURL(url));
}

// Both sessions exist for a moment, and the earlier is destroyed second in line. Its cleanup must
// not take away the natives the later one registered, or the login below could not complete.
TEST_F(SessionLoginTest, ALaterSessionKeepsItsNativesWhenAnEarlierOneGoes) {
    auto later = ZozirovOAuth::initWithAppId(kAppId, delegate);
    session.reset();
    session = later;
    OpenApi::registerApp(kAppId, delegate, session);
    answerPage("auth://127.0.0.1/#access_token=LATER&openid=LO&expires_in=60");
    ASSERT_TRUE(login());
    expectLoggedIn("LATER", "LO", 60);
}

// A token without an open id is handed in; the session fetches the open id first and reports the
// login only then.
TEST_F(SessionLoginTest, DialogLoginFetchesTheOpenId) {
    server.route("GET", "/oauth2.0/m_me", [](const pf::FakeHttpServer::Request&) {
        return pf::FakeHttpServer::Response::text(200, "callback( {\"openid\":\"DIALOG-OPEN\"} );\n");
    });
    session->zozirovDialogLogin(
        "DIALOG", pf::Date::dateWithTimeIntervalSince1970(pf::Date::date()->timeIntervalSince1970() + 60));
    ASSERT_TRUE(driver.runMainUntil([&] { return !delegate->calls.empty(); }));
    expectLoggedIn("DIALOG", "DIALOG-OPEN", 60);
    // at(0) throws when no request was recorded, which fails the test instead of reading past the
    // end.
    EXPECT_EQ(queryOf(requestsFor("/oauth2.0/m_me").at(0).target)["access_token"], "DIALOG");
}

// Only the request is of interest, so the page stays open. It must carry the token held and the
// added permissions, not those of an earlier login.
TEST_F(SessionLoginTest, IncrementalAuthorizationAsksThePageWithTheToken) {
    session->setAccessToken("HELD");
    answerPage("");
    EXPECT_TRUE(session->incrAuthWithPermissions({"add_topic", "add_album"}));
    ASSERT_TRUE(driver.runMainUntil([&] { return !requestsFor("/oauth2.0/m_authorize").empty(); }));
    auto query = queryOf(requestsFor("/oauth2.0/m_authorize")[0].target);
    EXPECT_EQ(query["isadd"], "1");
    EXPECT_EQ(query["access_token"], "HELD");
    EXPECT_EQ(query["scope"], "add_topic,add_album");
}

TEST_F(SessionLoginTest, TheLoginDelegateMayReplaceThePermissions) {
    // Returning a list replaces the permissions asked for, so the page must see replaced,list and
    // no trace of asked.
    struct Replacing : RecordingSessionDelegate {
        std::optional<std::vector<std::string>>
        getAuthorizedPermissionsWithExtraParams(const std::vector<std::string>&,
                                                const std::shared_ptr<pf::Dictionary>&) override {
            return std::vector<std::string>{"replaced", "list"};
        }
    };
    answerPage("");
    EXPECT_TRUE(session->authorizeWithPermissions({"asked"}, nullptr, std::make_shared<Replacing>(), true));
    ASSERT_TRUE(driver.runMainUntil([&] { return !requestsFor("/oauth2.0/m_authorize").empty(); }));
    EXPECT_EQ(queryOf(requestsFor("/oauth2.0/m_authorize")[0].target)["scope"], "replaced,list");
}

} // namespace
