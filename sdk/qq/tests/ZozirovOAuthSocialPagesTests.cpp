/*
 * Drives a logged-in session through its social calls (story, invitation, challenge, gift, head
 * picture) and checks where each one ends up. A request leaves either through a pasteboard named
 * in the URL a fake QZone app is opened with, or through the query of the session's own web page.
 * Results come back as URLs on the application's scheme, or as HTTP replies from a local server,
 * and end as calls on a recording delegate. Time and the main queue move only as the driver moves
 * them, so most checks follow a drain, a wait or an advance.
 */
#include <gtest/gtest.h>

#include "platform/base/Clock.h"
#include "platform/foundation/Array.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/MutableDictionary.h"
#include "platform/net/URL.h"
#include "platform/net/URLRequest.h"
#include "platform/testing/FakeHttpServer.h"
#include "platform/ui/graphics/CGContext.h"
#include "platform/ui/graphics/UIImage.h"
#include "sdk/qq/Login/SetUserHeaderImageUiKit.h"
#include "sdk/qq/Login/ZCUiKit.h"
#include "sdk/qq/QQApi/ZCWebViewKit.h"
#include "sdk/qq/tests/QQLoginFixture.h"
#include "sdk/qq/tests/ZozirovSessionFixture.h"

namespace {

using pf::dict;
using pf::str;

// The head-picture screen's kit as the screen layer would supply it, recording what the session asks of it.
class RecordingHeadKit : public SetUserHeaderImageUiKit {
public:
    // One text per call, in order of arrival. Tests compare the whole list, so a call too many or
    // out of order fails them as well as a missing one.
    std::vector<std::string> calls;
    pf::CGSize shownSize{};
    // An absent file name or nickname is recorded as "-", which keeps it apart from an empty one:
    // no name and no nickname give "open - -". The image is read without a null check, so the
    // session must have turned down a missing picture before it opens the screen.
    bool popSetHeadImageViewWnd(const std::shared_ptr<setHeadImageDelegate>&, const std::shared_ptr<pf::UIImage>& image,
                                const std::optional<std::string>& fileName,
                                const std::optional<std::string>& userNick) override {
        shownSize = image->size();
        calls.push_back("open " + fileName.value_or("-") + " " + userNick.value_or("-"));
        return true;
    }
    bool setViewControllerData(const std::shared_ptr<pf::Dictionary>& data) override {
        calls.push_back("data " + data->textForKey("nick"));
        return true;
    }
    bool setViewControllerResponse(const std::shared_ptr<APIResponse>& response) override {
        calls.push_back("response " + std::to_string(response->retCode()));
        return true;
    }
    void doClose() override { calls.push_back("close"); }
};

// A picture of the size in points: pixels at the scale.
std::shared_ptr<pf::UIImage> picture(int pixelsWide, int pixelsHigh, double scale = 1) {
    // Passing null and 0 leaves the pixel memory and the row length to the context. The scale
    // divides the pixels into points, so 204 x 153 pixels at 1/16 count as 3264 x 2448 points
    // without a bitmap of that size being filled.
    auto context = pf::CGBitmapContextCreate(nullptr, pixelsWide, pixelsHigh, 8, 0, pf::CGColorSpaceCreateDeviceRGB(),
                                             pf::kCGImageAlphaPremultipliedFirst | pf::kCGBitmapByteOrder32Little);
    pf::CGContextSetRGBFillColor(context, 0.2, 0.4, 0.6, 1);
    pf::CGContextFillRect(context, pf::CGRectMake(0, 0, pixelsWide, pixelsHigh));
    return std::const_pointer_cast<pf::UIImage>(
        pf::UIImage::imageWithCGImage(pf::CGBitmapContextCreateImage(context), scale));
}

// Adds a local server, an alert recorder and a recorded head-picture screen to the base fixture,
// which supplies the session, the driver and the delegate.
class ZozirovSocialPagesTest : public ZozirovSessionFixture {
public:
    pf::FakeHttpServer server;
    std::shared_ptr<AlertRecorder> alerts = std::make_shared<AlertRecorder>();
    std::shared_ptr<RecordingHeadKit> headKit = std::make_shared<RecordingHeadKit>();

    void SetUp() override {
        // The base set-up runs before the rest, because the endpoint and the login are applied to
        // what it prepares.
        ZozirovSessionFixture::SetUp();
        setEndpoint(server.url("/"));
        ZCAlertPresenter::setShared(alerts);
        // Whatever name is asked for, the same recorder is handed out, so a test can read through
        // headKit what the session did with the screen. The maker captures this test object.
        SetUserHeaderImageUiKit::setMaker([this](const std::string&) { return headKit; });
        logIn();
    }
    void TearDown() override {
        // Both hooks are static and outlive the test. The maker in particular holds a pointer to
        // this object, so it has to be cleared before the object goes away.
        ZCAlertPresenter::setShared(nullptr);
        SetUserHeaderImageUiKit::setMaker(nullptr);
        ZozirovSessionFixture::TearDown();
    }
    // Token, open id and a future expiry together make the session count as logged in. The expiry
    // is taken from pf::Clock, an hour ahead; a test that wants a logged-out session moves it a
    // second into the past.
    void logIn() {
        session->setAccessToken(std::string("TOKEN"));
        session->setOpenId(std::string("OPENID"));
        session->setExpirationDate(pf::Date::dateWithTimeIntervalSinceReferenceDate(pf::Clock::currentTime() + 3600));
    }
    // The address and title of the social pages' window, and the request in its query.
    std::string pageTitle() { return session->tcUiKit()->webViewKit()->webTitle(); }
    // Reads the parameters after the "?" of the page's address. It needs a page to have been
    // opened, since neither kit pointer is checked.
    std::shared_ptr<pf::Dictionary> pageRequest() {
        return OpenApi::dictionaryByParseUrlFromSeparator(session->tcUiKit()->webViewKit()->requestUrl(), "?");
    }
    // The request the QZone app read from the pasteboard its URL names.
    static std::shared_ptr<pf::Dictionary> appRequest(const std::string& url) {
        // The board name is the second path segment: "/x/board/AppInvitation" loses its leading
        // slash, then "x/", then everything from the next slash on, which leaves "board". A path
        // with a single segment is taken whole, because npos + 1 wraps to 0.
        auto parsed = pf::URL::create(url);
        std::string path = parsed->path();
        std::string board = path.substr(1);
        board = board.substr(board.find('/') + 1);
        board = board.substr(0, board.find('/'));
        // The false asks for no new pasteboard, so a wrong name gives null here rather than an
        // empty board. Null is also the answer when the board holds no data of the QZone type;
        // callers check it before reading keys.
        auto pasteboard = pf::Pasteboard::pasteboardWithName(board, false);
        auto data = pasteboard ? pasteboard->dataForPasteboardType(kQZAppDataType) : nullptr;
        return data ? pf::as<pf::Dictionary>(QQArchive::unarchivedPlainObject(data->toString())) : nullptr;
    }
};

// What the QZone app is sent, or what the local page shows, by the installed QZone app's version.
TEST_F(ZozirovSocialPagesTest, RequestsByQZoneVersion) {
    // The URL schemes an installed QZone answers to, each list keeping the schemes of the one
    // before. The table shows what the additions change: stories go to the app from v3 on, while
    // an invitation or a challenge still opens the page at v3 and reaches the app at v4.
    const std::vector<std::string> v2{"mqzoneopensdk", "mqzone"};
    const std::vector<std::string> v3{"mqzoneopensdkapi", "mqzoneopensdk", "mqzone"};
    const std::vector<std::string> v4{"mqzoneopensdkapi19", "mqzoneopensdkapi", "mqzoneopensdk", "mqzone"};
    // An empty command selects the checks on the local page, any other the checks on the app's
    // pasteboard. Only the keys in expected are compared, as text, so a request may carry further
    // keys without failing.
    struct Case {
        const char* name;
        std::vector<std::string> qzone;
        std::function<bool()> send;
        std::string command; // empty: the local page opens
        std::string title;   // of the local page
        std::map<std::string, std::string> expected;
    };
    // Title and summary carry blanks and a line break around them, and the rows expect "A title"
    // and "s", so trimming is tested on both routes. The two receivers reach the page joined as
    // "F1,F2".
    auto story = [this] {
        return session->sendStory(dict({{"title", str("  A title\n")}, {"summary", str(" s ")}}), {"F1", "F2"});
    };
    const std::vector<Case> cases = {
        {"story to the app",
         v3,
         story,
         "1",
         "",
         {{"title", "A title"},
          {"summary", "s"},
          {"source", "4"},
          {"keystr", "TOKEN"},
          {"hopenid", "OPENID"},
          {"keytype", "0x80"},
          {"type", "21"},
          {"platform", "iosqz"},
          {"appid", "1101"}}},
        {"story to the page",
         v2,
         story,
         "",
         "分享",
         {{"iface", "SendStory"},
          {"title", "A title"},
          {"receiver", "F1,F2"},
          {"keytype", "21"},
          {"oauth_consumer_key", "1101"},
          {"access_token", "TOKEN"},
          {"openid", "OPENID"}}},
        {"invitation to the page at version 3",
         v3,
         [this] {
             // The description is trimmed to "Come", and the picture and source left out here read
             // back as empty text.
             return session->sendAppInvitationWithDescription(std::string(" Come\n"), std::nullopt, std::nullopt);
         },
         "",
         "应用邀请",
         {{"iface", "AppInvitation"}, {"desc", "Come"}, {"picurl", ""}, {"source", ""}, {"platform", "iosqz"}}},
        {"invitation to the app",
         v4,
         [this] {
             // The third argument travels to the app under the key app_custom.
             return session->sendAppInvitationWithDescription(std::string("Come"), std::string("p"), std::string("s"));
         },
         "AppInvitation",
         "",
         {{"desc", "Come"}, {"picurl", "p"}, {"app_custom", "s"}, {"keystr", "TOKEN"}, {"hopenid", "OPENID"}}},
        {"pk to the app",
         v4,
         [this] {
             // The app gets the kind of challenge as a number, "pk" becoming typeid 53, whereas
             // the page is given the word itself under type. The message " go " arrives trimmed.
             return session->sendChallenge(std::string("F1"), std::string("pk"), std::nullopt, std::string(" go "),
                                           std::nullopt);
         },
         "AppChallenge",
         "",
         {{"typeid", "53"}, {"receiver", "F1"}, {"sendmsg", "go"}, {"picurl", ""}}},
        {"pk to the page",
         v3,
         [this] {
             return session->sendChallenge(std::string("F1"), std::string("pk"), std::nullopt, std::nullopt,
                                           std::nullopt);
         },
         "",
         "发送挑战",
         {{"iface", "AppChallenge"}, {"type", "pk"}, {"receiver", "F1"}}},
        {"brag to the page",
         v2,
         [this] {
             // Same call and same page as the pk row; the type alone changes the window title.
             return session->sendChallenge(std::string("F1"), std::string("brag"), std::nullopt, std::nullopt,
                                           std::nullopt);
         },
         "",
         "向TA炫耀",
         {{"type", "brag"}}},
        {"gift request only to the app",
         v4,
         [this] {
             // The flag true is sent as "1" and the type "request" as typeid 50. The trailing
             // blank of the message is dropped.
             return session->sendGiftRequest(std::string("F1"), std::nullopt, std::nullopt, true,
                                             std::string("request"), std::string("T"), std::string("m "), std::nullopt,
                                             std::nullopt);
         },
         "AppGiftRequest",
         "",
         {{"only", "1"}, {"typeid", "50"}, {"title", "T"}, {"sendmsg", "m"}, {"exclude", ""}}},
        {"free gift to the page",
         v3,
         [this] {
             // Without a receiver the key reads as empty and the request still goes out, here with
             // "x" as the excluded friend and the flag false sent as "0".
             return session->sendGiftRequest(std::nullopt, std::string("x"), std::nullopt, false,
                                             std::string("freegift"), std::nullopt, std::nullopt, std::nullopt,
                                             std::nullopt);
         },
         "",
         "赠送礼物",
         {{"iface", "AppGiftRequest"}, {"only", "0"}, {"exclude", "x"}, {"receiver", ""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Apps left from the row before would still offer their schemes and could change the
        // route, so they are removed before this row's app is set up.
        pf::OtherApps::removeAll();
        FakeOtherApp qzone(c.qzone);
        // A page still open from an earlier row would satisfy the isOpen check below without this
        // row having opened anything. At the first row there may be no kit yet, hence the null
        // tests.
        if (session->tcUiKit() && session->tcUiKit()->webViewKit()) session->tcUiKit()->webViewKit()->doClose();
        ASSERT_TRUE(c.send());
        // Lets work that the call left on the main queue run, so that the app or the page has been
        // opened when the checks look.
        driver.drainMain();
        std::shared_ptr<pf::Dictionary> sent;
        if (c.command.empty()) {
            // The two routes exclude each other: when the page is expected, the app must not have
            // been opened as well.
            EXPECT_TRUE(qzone.opened.empty());
            ASSERT_TRUE(session->tcUiKit() && session->tcUiKit()->webViewKit()->isOpen());
            EXPECT_EQ(pageTitle(), c.title);
            sent = pageRequest();
        } else {
            ASSERT_EQ(qzone.opened.size(), 1u);
            // The command has to stand directly before the query, as the last path segment;
            // appRequest relies on the pasteboard name coming ahead of it.
            EXPECT_NE(qzone.opened[0].find("/" + c.command + "?generalpastboard=0"), std::string::npos);
            sent = appRequest(qzone.opened[0]);
        }
        ASSERT_TRUE(sent);
        for (const auto& [key, value] : c.expected) {
            EXPECT_EQ(sent->textForKey(key), value) << key;
        }
    }
    // The story's receivers go to the app as a list.
    pf::OtherApps::removeAll();
    FakeOtherApp qzone(v3);
    ASSERT_TRUE(story());
    driver.drainMain();
    // The text comparison in the table does not look at the receivers, so the array is read here
    // and compared in order.
    auto receivers = appRequest(qzone.opened.at(0))->arrayForKey("receiver");
    ASSERT_TRUE(receivers);
    EXPECT_TRUE(receivers->isEqual(*pf::arr({str("F1"), str("F2")})));
    // A story without receivers keeps the earlier list.
    ASSERT_TRUE(session->sendStory(dict({{"title", str("Again")}}), {}));
    driver.drainMain();
    // The same fake app stays in place for both stories, so the second URL is at index 1 and its
    // list can be held against the first one.
    ASSERT_EQ(qzone.opened.size(), 2u);
    EXPECT_TRUE(appRequest(qzone.opened[1])->arrayForKey("receiver")->isEqual(*receivers));
}

TEST_F(ZozirovSocialPagesTest, WrongArgumentsShowTheAlerts) {
    // The app is installed with the newest scheme, so that the empty opened list further down
    // shows the arguments were refused and not that there was nothing to open.
    FakeOtherApp qzone({"mqzoneopensdkapi19", "mqzoneopensdkapi"});
    struct Case {
        const char* name;
        std::function<bool()> send;
        // Alert title, message and button, joined by " / " as the recorder writes them.
        std::string alert;
    };
    const std::vector<Case> cases = {
        {"story without a title",
         [this] {
             // Blanks and line breaks alone count as no title, because the check looks at the
             // trimmed text.
             return session->sendStory(dict({{"title", str(" \n ")}}), {});
         },
         "分享失败 / 标题不能为空 / 我知道啦"},
        {"challenge without a receiver",
         [this] {
             // An empty receiver and an unknown type break the same condition, so this row and the
             // next expect an identical message, which quotes that condition.
             return session->sendChallenge(std::string(""), std::string("pk"), std::nullopt, std::nullopt,
                                           std::nullopt);
         },
         "挑战炫耀 / 参数错误: (receiver.length > 0 && ([type isEqualToString:@\"pk\"] || [type "
         "isEqualToString:@\"brag\"])) / OK"},
        {"challenge of another type",
         [this] {
             return session->sendChallenge(std::string("F"), std::string("duel"), std::nullopt, std::nullopt,
                                           std::nullopt);
         },
         "挑战炫耀 / 参数错误: (receiver.length > 0 && ([type isEqualToString:@\"pk\"] || [type "
         "isEqualToString:@\"brag\"])) / OK"},
        {"gift of another type",
         [this] {
             return session->sendGiftRequest(std::string("F"), std::nullopt, std::nullopt, false, std::string("loan"),
                                             std::nullopt, std::nullopt, std::nullopt, std::nullopt);
         },
         "请求/赠送礼物 / 参数错误: (([type isEqualToString:@\"request\"] || [type isEqualToString:@\"freegift\"])) / "
         "OK"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        alerts->alerts.clear();
        EXPECT_FALSE(c.send());
        // Comparing with a list of one also makes sure that a refused call shows its alert once.
        EXPECT_EQ(alerts->alerts, std::vector<std::string>{c.alert});
    }
    driver.drainMain();
    EXPECT_TRUE(qzone.opened.empty());

    // Not logged in: nothing, not even an alert.
    alerts->alerts.clear();
    // One second past the expiry is enough to count as logged out. The empty receiver and the type
    // "x" would raise the alert in a logged-in session, so the empty list proves that the login is
    // checked before the arguments.
    session->setExpirationDate(pf::Date::dateWithTimeIntervalSinceReferenceDate(pf::Clock::currentTime() - 1));
    EXPECT_FALSE(session->sendChallenge(std::string(""), std::string("x"), std::nullopt, std::nullopt, std::nullopt));
    EXPECT_FALSE(session->sendAppInvitationWithDescription(std::nullopt, std::nullopt, std::nullopt));
    EXPECT_FALSE(session->setUserHeadpic(dict({})));
    EXPECT_TRUE(alerts->alerts.empty());
}

// The page ends at the application's own scheme: the host names the message, the path the outcome.
TEST_F(ZozirovSocialPagesTest, ThePagesResultsAsResponses) {
    // The navigation callback takes the kit it concerns, so a page is opened first to have a real
    // one to pass in.
    ASSERT_TRUE(session->sendAppInvitationWithDescription(std::string("d"), std::nullopt, std::nullopt));
    auto kit = session->tcUiKit()->webViewKit();
    ASSERT_TRUE(kit);
    // The set answers holds the selectors the delegate claims to implement, and allowed is whether
    // the page may load the URL. Both codes are read only in rows that expect a call.
    struct Case {
        std::string url;
        std::set<std::string> answers;
        bool allowed;
        std::vector<std::string> calls;
        int retCode, detailRetCode;
    };
    // The first query repeats a and has a c without a value; the expected answer is a = "2" and b
    // alone, so the last value wins and a key without "=" is dropped. A story goes to
    // sendStoryResponse: only, yet the fifth row shows that nothing is called unless the general
    // selector is answered too. An unknown outcome is swallowed without a call, and a foreign
    // scheme loads normally.
    const std::vector<Case> cases = {
        {"zozirov1101://AppInvitation/success?a=1&b=%E4%BD%A0&a=2&c",
         {"responseDidReceived:forMessage:"},
         false,
         {"responseDidReceived:forMessage:AppInvitation"},
         0,
         0},
        {"zozirov1101://AppChallenge/cancel?a=2&b=%E4%BD%A0",
         {"responseDidReceived:forMessage:"},
         false,
         {"responseDidReceived:forMessage:AppChallenge"},
         1,
         2},
        {"zozirov1101://AppGiftRequest/fail?a=2&b=%E4%BD%A0",
         {"responseDidReceived:forMessage:"},
         false,
         {"responseDidReceived:forMessage:AppGiftRequest"},
         0,
         12},
        {"zozirov1101://SendStory/success?a=2&b=%E4%BD%A0",
         {"responseDidReceived:forMessage:", "sendStoryResponse:"},
         false,
         {"sendStoryResponse:"},
         0,
         0},
        {"zozirov1101://SendStory/success?a=2&b=%E4%BD%A0", {"sendStoryResponse:"}, false, {}, 0, 0},
        {"zozirov1101://AppInvitation/other", {"responseDidReceived:forMessage:"}, false, {}, 0, 0},
        {"http://127.0.0.1:9/next", {"responseDidReceived:forMessage:"}, true, {}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        // Responses are read at index 0 below, so what the previous row recorded has to go first.
        clearCalls();
        delegate->answers = c.answers;
        pf::URLRequest request(pf::URL::create(c.url));
        EXPECT_EQ(session->webViewKitShouldStartLoadWithRequestNavigationType(*kit, request, 0), c.allowed);
        EXPECT_EQ(delegate->calls, c.calls);
        if (c.calls.empty()) continue;
        const auto& response = delegate->responses.at(0);
        EXPECT_EQ(response->retCode(), c.retCode);
        // The detail code carries the outcome: 0 for success, 2 for cancel and 12 for fail. The
        // other code is 1 for cancel and 0 for both of the others.
        EXPECT_EQ(response->detailRetCode(), c.detailRetCode);
        EXPECT_TRUE(response->jsonResponse()->isEqual(*dict({{"a", str("2")}, {"b", str("你")}})));
    }
}

TEST_F(ZozirovSocialPagesTest, HeadPictureSizeLimit) {
    session->setUserNick(std::string("Nick"));
    delegate->answers = {"setUserHeadpicResponse:"};
    struct Case {
        const char* name;
        std::shared_ptr<pf::UIImage> image;
        bool shown;
    };
    // The limit is inclusive and applies to each side in points: 204 / (1/16) = 3264 and 153 /
    // (1/16) = 2448 just pass, while one point more on either side is refused.
    const std::vector<Case> cases = {
        {"3264 x 2448 points", picture(204, 153, 1.0 / 16), true},
        {"one point wider", picture(3265, 2448), false},
        {"one point higher", picture(3264, 2449), false},
        {"no picture", nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearCalls();
        headKit->calls.clear();
        auto params = pf::MutableDictionary::create();
        // With a null picture the key is left out altogether, which the session answers in the
        // same way as a picture that is too large.
        if (c.image) params->setObject(c.image, "pic");
        params->setObject(str("me.png"), "filename");
        // The call returns true even for a refused picture. The refusal is told through the
        // delegate's response, so the return value says nothing about the screen having opened.
        EXPECT_TRUE(session->setUserHeadpic(params));
        if (c.shown) {
            EXPECT_EQ(headKit->calls, std::vector<std::string>{"open me.png Nick"});
            EXPECT_EQ(headKit->shownSize.width, 3264);
            EXPECT_EQ(headKit->shownSize.height, 2448);
            EXPECT_TRUE(delegate->calls.empty());
        } else {
            EXPECT_TRUE(headKit->calls.empty());
            ASSERT_EQ(delegate->calls, std::vector<std::string>{"setUserHeadpicResponse:"});
            EXPECT_EQ(delegate->responses[0]->retCode(), 1);
            EXPECT_EQ(delegate->responses[0]->detailRetCode(), 65536);
            EXPECT_EQ(delegate->responses[0]->errorMsg(), "设置头像图片过大, 需要小于(3264 * 2448)");
        }
    }
}

// Without a nickname the screen opens at once and gets the nickname when the user information arrives.
TEST_F(ZozirovSocialPagesTest, TheScreenGetsTheNicknameFetchedForIt) {
    // The nickname is sent with an HTML entity, and the screen must get it decoded, "&lt;3"
    // turning into "<3".
    server.route("/user/get_user_info",
                 pf::FakeHttpServer::Response::text(200, "{\"ret\":0,\"nickname\":\"Ann &lt;3\"}"));
    // The delegate claims the user-information callback on purpose. Otherwise its empty call list
    // at the end would prove nothing.
    delegate->answers = {"getUserInfoResponse:"};
    auto params = pf::MutableDictionary::create();
    params->setObject(picture(16, 16), "pic");
    ASSERT_TRUE(session->setUserHeadpic(params));
    // The first call is the opening without a nickname, the second the data that follows the
    // server's reply.
    ASSERT_TRUE(driver.runMainUntil([&] { return headKit->calls.size() == 2; }));
    EXPECT_EQ(headKit->calls, (std::vector<std::string>{"open - -", "data Ann <3"}));
    EXPECT_TRUE(delegate->calls.empty()); // the application did not ask
}

TEST_F(ZozirovSocialPagesTest, PNGUpToItsLimitElseJPEGAtHalfQuality) {
    auto image = picture(8, 8);
    // The limit is 102400 bytes, inclusive. The data need not be a real PNG, since its length
    // alone decides; at the limit the very same object comes back, and one byte more makes the
    // picture be encoded again as JPEG.
    auto atLimit = pf::Data::create(std::string(102400, 'p'));
    EXPECT_EQ(SetUserHeaderImageUiKit::uploadData(atLimit, image), atLimit);
    auto jpeg = SetUserHeaderImageUiKit::uploadData(pf::Data::create(std::string(102401, 'p')), image);
    ASSERT_TRUE(jpeg);
    EXPECT_TRUE(jpeg->isEqual(*pf::UIImageJPEGRepresentation(image, 0.5)));
}

// The chosen picture goes up as a POST to the upload path; the reply reaches the screen and the delegate.
TEST_F(ZozirovSocialPagesTest, UploadOfTheChosenPicture) {
    server.route("/user/set_user_face", pf::FakeHttpServer::Response::text(200, "{\"ret\":0}"));
    // With the nickname known there is no need to fetch user information, so the upload is the
    // first request the server sees and can be read at index 0 below.
    session->setUserNick(std::string("Nick"));
    delegate->answers = {"setUserHeadpicResponse:",
                         "zozirovOAuth:didSendBodyData:totalBytesWritten:totalBytesExpectedToWrite:userData:"};
    auto params = pf::MutableDictionary::create();
    params->setObject(picture(16, 16), "pic");
    ASSERT_TRUE(session->setUserHeadpic(params));
    // A missing picture is answered with -1, while an upload that starts returns a positive
    // number.
    EXPECT_EQ(session->didFinishedSetUserLocalPic(nullptr, nullptr, std::nullopt), -1);
    int seq = session->didFinishedSetUserLocalPic(nullptr, picture(16, 16), std::string(""));
    ASSERT_GT(seq, 0);
    // That number, written as decimal text, is the key of the request while it is under way. The
    // entry must be gone once the reply has been handled.
    EXPECT_EQ(session->apiRequests().count(std::to_string(seq)), 1u);
    ASSERT_TRUE(driver.runMainUntil([&] { return !delegate->responses.empty(); }));
    // Upload progress first, ending with every byte written, then the reply.
    ASSERT_GE(delegate->calls.size(), 2u);
    EXPECT_EQ(delegate->calls.back(), "setUserHeadpicResponse:");
    const std::string& progress = delegate->calls[delegate->calls.size() - 2];
    ASSERT_EQ(progress.rfind("didSendBodyData:", 0), 0u) << progress;
    // The recorded text has the form "didSendBodyData:x/300/300". Cutting after the first slash
    // leaves "300/300", and the two halves are equal only when everything has been written.
    std::string counts = progress.substr(progress.find('/') + 1);
    EXPECT_EQ(counts.substr(0, counts.find('/')), counts.substr(counts.find('/') + 1)) << progress;
    EXPECT_EQ(delegate->responses[0]->retCode(), 0);
    EXPECT_EQ(headKit->calls.back(), "response 0");
    EXPECT_TRUE(session->apiRequests().empty());
    auto sent = server.requests().at(0);
    EXPECT_EQ(sent.method, "POST");
    // The small picture stays under the PNG limit, so the PNG signature must be in the body and
    // not a JPEG.
    EXPECT_NE(sent.body.find("\x89PNG"), std::string::npos);
    EXPECT_NE(sent.body.find("qqPic"), std::string::npos);
    EXPECT_NE(sent.body.find("TOKEN"), std::string::npos);
}

TEST_F(ZozirovSocialPagesTest, CancelClosesTheScreenAfterATenthOfASecond) {
    // The delegate is asked by the full selector but records the shortened
    // "doCloseViewController:".
    delegate->answers = {"zozirovOAuth:doCloseViewController:"};
    auto params = pf::MutableDictionary::create();
    params->setObject(picture(16, 16), "pic");
    session->setUserNick(std::string("Nick"));
    ASSERT_TRUE(session->setUserHeadpic(params));
    // Drops the recorded opening, so that the list holds only what the cancellation causes.
    headKit->calls.clear();
    EXPECT_TRUE(session->didCancelled(0));
    // 0.09 s falls just short of the tenth of a second, and the further 0.02 s brings the total to
    // 0.11 s, just past it. The delegate is looked at only after that, so the moment of its call
    // is not fixed here.
    driver.advance(0.09);
    EXPECT_TRUE(headKit->calls.empty());
    driver.advance(0.02);
    EXPECT_EQ(delegate->calls, std::vector<std::string>{"doCloseViewController:"});
    EXPECT_EQ(headKit->calls, std::vector<std::string>{"close"});
    // The session must let go of its timer once it has fired.
    EXPECT_FALSE(session->timer());
}

} // namespace
