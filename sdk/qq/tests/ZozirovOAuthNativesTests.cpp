/*
 * Tests the native functions a login session offers to its script, together with the HTTP requests
 * behind them. The script calls functions by namespace, the session sends the request to a
 * loopback server and parks the reply under a key, and the script then hands it to the delegate by
 * the name of a callback. Replies arrive through the main loop, so tests run it until a condition
 * holds before they check results. The session's tables of requests and callbacks are watched
 * throughout, since each finished or cancelled call must leave them.
 */
#include <gtest/gtest.h>

#include "platform/base/Clock.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/MutableDictionary.h"
#include "platform/testing/FakeHttpServer.h"
#include "sdk/qq/DidovadOvovUdo_IOS/CGIParamsWrap/ZCAPIRequest.h"
#include "sdk/qq/Login/ZCLoginViewKit.h"
#include "sdk/qq/Login/ZCUiKit.h"
#include "sdk/qq/QQApi/ZCWebViewKit.h"
#include "sdk/qq/Share/ZozirovPoolObject.h"
#include "sdk/qq/ZozirovJSObject.h"
#include "sdk/qq/ZozirovJSRunEnv.h"
#include "sdk/qq/ZozirovMethodDescription.h"
#include "sdk/qq/tests/ZozirovSessionFixture.h"

namespace {

using pf::dict;
using pf::str;

pf::FakeHttpServer::Response stall() {
    // Keeps a request open, so that a test can inspect or cancel it without racing against a
    // reply.
    pf::FakeHttpServer::Response response;
    response.action = pf::FakeHttpServer::Action::Stall;
    return response;
}

// A logged-in session whose scripts and direct requests go to a loopback open platform.
class ZozirovOAuthNativesTest : public ZozirovSessionFixture {
public:
    pf::FakeHttpServer server;

    void SetUp() override {
        ZozirovSessionFixture::SetUp();
        // The base fixture has to create the session first. Token, open id and an expiry date in
        // the future are then set, and the check at the end stops a test from running with a
        // session that would refuse to send.
        setEndpoint(server.url("/"));
        session->setAccessToken(std::string("TOKEN"));
        session->setOpenId(std::string("OPENID"));
        session->setExpirationDate(pf::Date::dateWithTimeIntervalSinceReferenceDate(pf::Clock::currentTime() + 3600));
        ASSERT_TRUE(session->isSessionValid());
    }
    std::string eval(const std::string& script) { return ZCOSDKJSBridge::shareInstance()->evaluateJavascript(script); }
    // The query or form pairs of a request.
    static std::shared_ptr<pf::Dictionary> pairsOf(const pf::FakeHttpServer::Request& request) {
        // The target of a GET already contains its question mark; a form body has none, so one is
        // put in front and both can be split alike.
        std::string text = request.method == "GET" ? request.target : "?" + request.body;
        return OpenApi::dictionaryByParseUrlFromSeparator(text, "?");
    }
    bool waitForCalls(size_t count) {
        // Waits for at least this many calls, so the tests compare the list itself to notice extra
        // ones.
        return driver.runMainUntil([&] { return delegate->calls.size() >= count; });
    }
};

TEST_F(ZozirovOAuthNativesTest, RegistersTheEightNamespacesForTheScript) {
    const auto& pool = ZCOSDKJSBridge::shareInstance()->JSRunEnv()->nativeObjPool();
    struct Expect {
        const char* space;
        size_t functions;
    };
    // The counts are exact, so adding or removing a native function means changing them here.
    // openApi and openapi are two namespaces that differ only in case.
    for (const Expect& e :
         {Expect{"oauth", 16}, Expect{"openUi", 2}, Expect{"openApi", 2}, Expect{"log", 5}, Expect{"nativeApi", 14},
          Expect{"openapi", 8}, Expect{"sdk_reportUtils", 8}, Expect{"ZozirovDataMgr", 5}}) {
        ASSERT_TRUE(pool.count(e.space)) << e.space;
        EXPECT_EQ(pool.at(e.space)->methodList().size(), e.functions) << e.space;
    }
    // Gives null for a name the namespace does not have.
    auto find = [&](const std::string& space, const std::string& name) -> std::shared_ptr<ZozirovMethodDescription> {
        return ZozirovJSRunEnv::findMethodIn(*pool.at(space), name);
    };
    ASSERT_TRUE(find("sdk_reportUtils", "trackCustomBeginKVEventt"));
    // The name the script uses and the selector behind it are separate. The doubled "t" belongs to
    // the script's name, and the spelling without it is not found.
    EXPECT_EQ(find("sdk_reportUtils", "trackCustomBeginKVEventt")->methodSel(), "js_trackCustomBeginKVEvent:props:");
    EXPECT_FALSE(find("sdk_reportUtils", "trackCustomBeginKVEvent"));
    EXPECT_EQ(find("oauth", "openNativeWebView")->methodSel(), "openNativeWebView:title:");
    EXPECT_EQ(find("openUi", "getQZoneInfo")->methodSel(), "jsIsRegistSchemeInfoPlistFile:");

    // Every namespace answers through the script (its target is alive).
    struct Call {
        const char* script;
        const char* answer;
    };
    // Answers are compared as text, so booleans read "true" and "false". The last call asks
    // whether the function is undefined, which proves it is there without starting a login.
    for (const Call& c : {
             Call{"openapi.getAppName('{}')", "Kemmo"},
             Call{"openapi.getBundleIdentifier()", "com.example.kemmo"},
             Call{"openApi.isAppVersion(JSON.stringify({a: 'nothing-installed://x'}))", "false"},
             Call{"openUi.getQQInfo(JSON.stringify({appSchema: 'zozirov1101'}))", "YES"},
             Call{"openUi.getQZoneInfo(JSON.stringify({appSchema: 'zozirov9'}))", "NO"},
             Call{"log.w('a', 'b')", "js debuger"},
             Call{"sdk_reportUtils.reportData()", "true"},
             Call{"ZozirovDataMgr.removeAllObject()", "true"},
             Call{"nativeApi.getAppName()", "Kemmo"},
             Call{"String(oauth.authorizeInWebviewKitWithParams === undefined)", "false"},
         }) {
        EXPECT_EQ(eval(c.script), c.answer) << c.script;
    }
}

// The script asks for the user information, the session sends it, parks the reply for the script and the script
// hands it to the delegate.
TEST_F(ZozirovOAuthNativesTest, TheHttpRoadFromTheScriptToTheDelegate) {
    // The nickname is sent with HTML escapes to show what happens to them on the way.
    server.route("/user/get_user_info",
                 pf::FakeHttpServer::Response::text(200, "{\"ret\":0,\"nickname\":\"Tom &amp; &lt;Jerry&gt;\"}"));
    // Names the callbacks this delegate takes; replies for others are not delivered.
    delegate->answers = {"getUserInfoResponse:"};
    ASSERT_TRUE(session->getUserInfo());
    ASSERT_TRUE(waitForCalls(1));
    EXPECT_EQ(delegate->calls, std::vector<std::string>{"getUserInfoResponse:"});
    ASSERT_TRUE(delegate->responses[0]);
    EXPECT_EQ(delegate->responses[0]->retCode(), 0);
    // The delegate gets the JSON as it came. The kept nickname has its &lt; and &gt; replaced,
    // while &amp; stays.
    EXPECT_EQ(delegate->responses[0]->jsonResponse()->textForKey("nickname"), "Tom &amp; &lt;Jerry&gt;");
    EXPECT_EQ(session->userNick(), "Tom &amp; <Jerry>");
    auto pairs = pairsOf(server.requests().at(0));
    EXPECT_EQ(pairs->textForKey("access_token"), "TOKEN");
    EXPECT_EQ(pairs->textForKey("openid"), "OPENID");
    EXPECT_EQ(pairs->textForKey("oauth_consumer_key"), "1101");
    // Once the reply is handed over, neither the request nor its callback may be left behind.
    EXPECT_TRUE(session->apiRequests().empty());
    EXPECT_TRUE(session->callbacks().empty());

    // Fetched without the application asking: the nickname is kept, the delegate hears nothing.
    clearCalls();
    server.route("/user/get_user_info", pf::FakeHttpServer::Response::text(200, "{\"ret\":0,\"nickname\":\"Ann\"}"));
    ASSERT_TRUE(session->getUserInfoNotShow());
    // No delegate call marks the end here, so the wait is for the nickname. Draining the main
    // queue afterwards gives an unwanted call its chance to show up.
    ASSERT_TRUE(driver.runMainUntil([&] { return session->userNick() == "Ann"; }));
    driver.drainMain();
    EXPECT_TRUE(delegate->calls.empty());
}

TEST_F(ZozirovOAuthNativesTest, ParkedParametersGoWithThePostAndTheReplyIsMapped) {
    server.route("/share/add_share", pf::FakeHttpServer::Response::text(200, "{\"ret\":0}"));
    delegate->answers = {"addShareResponse:"};
    ASSERT_TRUE(session->addShareWithParams(dict({{"title", str("A video")}})));
    ASSERT_TRUE(waitForCalls(1));
    EXPECT_EQ(delegate->calls, std::vector<std::string>{"addShareResponse:"});
    EXPECT_EQ(server.requests().at(0).method, "POST");
    // The title was handed over natively, parked, and picked up again when the script asked for
    // the POST.
    EXPECT_EQ(pairsOf(server.requests().at(0))->textForKey("title"), "A video");

    // A POST whose key has no parked parameters carries the common ones only.
    session->httpPost(dict({{"url", str(server.url("/share/add_share"))},
                            {"key", str("nothing parked")},
                            {"callback", str("cb")},
                            {"accesstoken", str("T2")}}));
    ASSERT_TRUE(driver.runMainUntil([&] { return server.requests().size() == 2; }));
    auto pairs = pairsOf(server.requests().at(1));
    // The title of the first share must not leak into a request with another key.
    EXPECT_FALSE(pairs->objectForKey("title"));
    EXPECT_EQ(pairs->textForKey("access_token"), "T2");
    EXPECT_EQ(pairs->textForKey("format"), "json");
}

TEST_F(ZozirovOAuthNativesTest, HandOversWithoutAReplyOrWithAnUnansweredCallback) {
    server.route("/slow", stall());
    session->httpGet(dict({{"url", str(server.url("/slow"))}, {"callback", str("cb")}}));
    ASSERT_EQ(session->apiRequests().size(), 1u);
    // A copy, because the table entry it comes from is removed further down.
    const std::string seq = session->apiRequests().begin()->first;

    // No reply parked under the key: the call stays.
    session->httpJsResponseCallback(dict({{"key", str("no such key")}, {"callback", str("getListAlbumResponse:")}}));
    EXPECT_EQ(session->apiRequests().size(), 1u);

    // A reply for a callback the delegate lacks: the call goes, nobody hears.
    auto reply = APIResponse::create();
    // The number ties the parked reply to the waiting call; with it the call can be found and
    // removed.
    reply->setSeq(std::stoi(seq));
    ZCOSDKJSBridge::addResponseDictionary(ZozirovPoolObject<APIResponse>::box(reply), "parked");
    // The delegate takes the album callback, but the reply below names another one.
    delegate->answers = {"getListAlbumResponse:"};
    session->httpJsResponseCallback(dict({{"key", str("parked")}, {"callback", str("getVipInfoResponse:")}}));
    EXPECT_TRUE(session->apiRequests().empty());
    EXPECT_TRUE(delegate->calls.empty());

    // A call without an address fails on its own and is handed over like any other.
    session->httpGet(dict({{"callback", str("getListAlbumResponse:")}}));
    ASSERT_TRUE(driver.runMainUntil([&] { return !delegate->calls.empty(); }));
    EXPECT_EQ(delegate->calls, std::vector<std::string>{"getListAlbumResponse:"});
    EXPECT_NE(delegate->responses[0]->retCode(), 0);
    EXPECT_TRUE(session->apiRequests().empty());
}

TEST_F(ZozirovOAuthNativesTest, CancelFindsTheCallByTheIdentityOfItsUserData) {
    server.route("/cgi", stall());
    auto request = ZCAPIRequest::initWithURL(server.url("/cgi"), "get");
    ASSERT_TRUE(request);
    // The object is kept in a variable because cancel compares identity: the same text in a new
    // string does not match.
    auto mine = str("mine");
    request->setParamUserData(mine);
    ASSERT_TRUE(session->sendAPIRequest(request, nullptr));
    ASSERT_EQ(session->apiRequests().size(), 1u);
    // The request learns the key under which the session's table holds it.
    EXPECT_TRUE(request->requestKey()->isEqual(*str(session->apiRequests().begin()->first)));

    EXPECT_FALSE(session->cancel(str("mine"))); // equal, but another object
    EXPECT_FALSE(session->cancel(nullptr));
    EXPECT_EQ(session->apiRequests().size(), 1u);
    // The server never replies, so the entry can only have gone through the cancel.
    EXPECT_TRUE(session->cancel(mine));
    EXPECT_TRUE(session->apiRequests().empty());

    // Not logged in: nothing is sent.
    session->setExpirationDate(pf::Date::dateWithTimeIntervalSinceReferenceDate(pf::Clock::currentTime() - 1));
    EXPECT_FALSE(session->sendAPIRequest(ZCAPIRequest::initWithURL(server.url("/cgi"), "GET"), nullptr));
}

// A CGI request through the session: its reply reaches the request's callback and the call leaves the table; a
// cancelled request takes its call with it.
TEST_F(ZozirovOAuthNativesTest, CGIRequestsAndTheirCancel) {
    // Collects the replies, so the test can wait for the first one and then look at its code.
    struct Recorder : ZCAPIRequestDelegate {
        std::vector<std::shared_ptr<APIResponse>> responses;
        void cgiRequestDidResponse(ZCAPIRequest&, const std::shared_ptr<APIResponse>& response) override {
            responses.push_back(response);
        }
    };
    auto recorder = std::make_shared<Recorder>();
    server.route("/cgi", pf::FakeHttpServer::Response::text(200, "{\"ret\":0,\"x\":1}"));
    // The method may be given in lower case; the server sees POST.
    auto request = session->cgiRequestWithURL(server.url("/cgi"), "post", dict({{"a", str("1")}}), recorder);
    ASSERT_TRUE(request);
    ASSERT_TRUE(driver.runMainUntil([&] { return !recorder->responses.empty(); }));
    EXPECT_EQ(recorder->responses[0]->retCode(), 0);
    EXPECT_EQ(server.requests().at(0).method, "POST");
    EXPECT_EQ(pairsOf(server.requests().at(0))->textForKey("a"), "1");
    EXPECT_TRUE(session->apiRequests().empty());
    // The key goes when the call is finished, so it does not point to an entry that no longer
    // exists.
    EXPECT_FALSE(request->requestKey());

    server.route("/slow", stall());
    auto slow = session->cgiRequestWithURL(server.url("/slow"), "GET", nullptr, recorder);
    ASSERT_TRUE(slow);
    EXPECT_EQ(session->apiRequests().size(), 1u);
    slow->cancel();
    // Checked without running the main loop: cancelling the request clears the session's table at
    // once.
    EXPECT_TRUE(session->apiRequests().empty());
    // A method other than GET or POST yields no request.
    EXPECT_FALSE(session->cgiRequestWithURL(server.url("/cgi"), "PUT", nullptr, recorder));
}

TEST_F(ZozirovOAuthNativesTest, DirectRequestsNeedAMethodName) {
    server.route("/user/get_simple_userinfo", pf::FakeHttpServer::Response::text(200, "{\"ret\":0}"));
    auto params = pf::MutableDictionary::create();
    params->setObject(str("1"), "a");
    // Without a "method" entry there is no path to send to, so the call is refused.
    EXPECT_FALSE(session->requestWithParams(params, nullptr));
    params->setObject(str("user/get_simple_userinfo"), "method");
    ASSERT_TRUE(session->requestWithParams(params, nullptr));
    ASSERT_TRUE(driver.runMainUntil([&] { return server.requests().size() == 1; }));
    const auto sent = server.requests().at(0);
    EXPECT_EQ(sent.path, "/user/get_simple_userinfo");
    auto pairs = pairsOf(sent);
    // The method name has become the path and is taken out of the form. The caller's own pairs
    // stay, and format, consumer key, token and open id are added.
    EXPECT_FALSE(pairs->objectForKey("method"));
    EXPECT_EQ(pairs->textForKey("a"), "1");
    EXPECT_EQ(pairs->textForKey("format"), "json");
    EXPECT_EQ(pairs->textForKey("oauth_consumer_key"), "1101");
    EXPECT_EQ(pairs->textForKey("access_token"), "TOKEN");
    EXPECT_EQ(pairs->textForKey("openid"), "OPENID");
}

TEST_F(ZozirovOAuthNativesTest, HtmlEscapes) {
    struct Case {
        std::optional<std::string> in, out;
    };
    // &amp; is left alone, so "&amp;lt;" does not turn into "<". A backslash followed by n becomes
    // a line break, yet "&#92;n" ends as those two characters: line breaks are replaced before
    // &#92; is. Escapes outside the fixed set, such as &nbsp;, stay.
    for (const Case& c : {Case{std::nullopt, std::nullopt}, Case{"&lt;b&gt;", "<b>"}, Case{"&amp;lt;", "&amp;lt;"},
                          Case{"a\\nb", "a\nb"}, Case{"&#92;&#39;&quot;", "\\'\""}, Case{"&nbsp;&#40;", "&nbsp;&#40;"},
                          Case{"&#92;n", "\\n"}}) {
        EXPECT_EQ(ZozirovOAuth::stringByZCOSDKReplacingHtmlEscapes(c.in), c.out) << c.in.value_or("nil");
    }
}

// The script's web window: the script decides which of its pages load; the application's own address closes it.
TEST_F(ZozirovOAuthNativesTest, TheScriptsWebWindow) {
    // The page at once moves on to the application's own scheme, which is what makes the window
    // close without a user.
    server.route("/page", pf::FakeHttpServer::Response::text(
                              200, "<html><body><script>location.href = 'zozirov1101://done';</script></body></html>"));
    // An empty address opens nothing.
    EXPECT_FALSE(session->openNativeWebView(std::string(""), std::nullopt));
    EXPECT_EQ(
        eval("String(oauth.openNativeWebView(" + ZCOSDKJSBridge::jsStringLiteral(server.url("/page")) + ", 'Title'))"),
        "true");
    // The window's kit belongs to the session and must exist once the script's call has answered
    // true.
    ASSERT_TRUE(session->tcJSUiKit());
    // A window not yet open looks the same as a closed one, so the wait also asks that the server
    // has been called.
    ASSERT_TRUE(driver.runMainUntil([&] {
        auto kit = session->tcJSUiKit()->webViewKit();
        return kit && !server.requests().empty() && !kit->isOpen();
    }));
    // Title and address can still be read after the window has closed, and the address is the one
    // first asked for, not the redirect.
    EXPECT_EQ(session->tcJSUiKit()->webViewKit()->webTitle(), "Title");
    EXPECT_EQ(session->tcJSUiKit()->webViewKit()->requestUrl(), server.url("/page"));
}

} // namespace
