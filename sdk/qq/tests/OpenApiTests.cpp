/*
 * Plays both sides of the exchange with the QQ and QZone apps. A request is saved on a pasteboard,
 * a URL naming that pasteboard is opened, the other app leaves its reply in the same place, and a
 * zozirov URL brings the application back to read it and tell the session's delegate.
 * OpenApi::lastPasteboard() links these steps, so a request has to be saved before a reply can be
 * left or its URL built. A named pasteboard holds the data under kQZAppDataType; the general one
 * holds it under the name that lastPasteboard() gives. Fake apps registered by their URL schemes
 * decide which way is taken.
 */
#include <gtest/gtest.h>

#include <optional>

#include "platform/base/Clock.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/KeyedEncoder.h"
#include "platform/foundation/MutableDictionary.h"
#include "platform/foundation/Number.h"
#include "platform/net/URL.h"
#include "sdk/qq/DidovadOvovUdo_IOS/Common/ZcApiTool.h"
#include "sdk/qq/QQApi/QQPasteboard.h"
#include "sdk/qq/tests/QQMessagingFixture.h"
#include "sdk/qq/tests/ZozirovSessionFixture.h"

namespace {

using pf::arr;
using pf::dict;
using pf::str;

std::shared_ptr<pf::Data> archive(const pf::Id& object) {
    // An object that cannot be archived becomes empty data, so the failure shows up as an
    // unreadable reply.
    return pf::Data::create(QQArchive::archivedPlainData(object).value_or(""));
}

// Builds the archived response that an app nests inside its reply under "response_data". The code
// is stored twice, as retCode and as "ret" in the JSON, so that a receiver can check that both
// parts arrived together.
std::shared_ptr<pf::Data> responseData(int retCode) {
    auto response = APIResponse::create();
    response->setRetCode(retCode);
    response->setJsonResponse(dict({{"ret", pf::num(retCode)}}));
    return pf::KeyedEncoder::archivedData(*response);
}

// Reads back a dictionary that either side has stored; an empty board name stands for the general
// pasteboard. A missing pasteboard, and missing or empty data, give nullptr, which the tests use
// to show that an entry has been removed.
std::shared_ptr<pf::Dictionary> dictionaryOn(const std::string& board, const std::string& type) {
    auto pasteboard =
        board.empty() ? pf::Pasteboard::generalPasteboard() : pf::Pasteboard::pasteboardWithName(board, false);
    if (!pasteboard) return nullptr;
    auto data = pasteboard->dataForPasteboardType(type);
    if (!data || data->length() == 0) return nullptr;
    return pf::as<pf::Dictionary>(QQArchive::unarchivedPlainObject(data->toString()));
}

class OpenApiTest : public ZozirovSessionFixture {
public:
    // Leaves the reply where the app leaves it: on the last request's pasteboard.
    void leaveReply(bool general, const pf::Id& reply) {
        // Without a saved request there is no place for the reply, and the dereferences below
        // would be invalid.
        ASSERT_TRUE(OpenApi::lastPasteboard());
        if (general) {
            // All requests share the general pasteboard, so the name tells the entries apart by
            // serving as the type. A named pasteboard is already separate and uses one fixed type.
            pf::Pasteboard::generalPasteboard()->setDataForPasteboardType(archive(reply), *OpenApi::lastPasteboard());
        } else {
            pf::Pasteboard::pasteboardWithName(*OpenApi::lastPasteboard(), false)
                ->setDataForPasteboardType(archive(reply), kQZAppDataType);
        }
    }
    std::string replyURL(const std::string& command, bool general) {
        return "zozirov1101://qzapp/" + OpenApi::lastPasteboard().value_or("x") + "/" + command +
               "?generalpastboard=" + (general ? "1" : "0");
    }
};

TEST_F(OpenApiTest, RepliesOfTheAppsAsATable) {
    // Taken once before the table is built; the login rows derive their expected expiry from it
    // and compare with a tolerance of 0.01 seconds.
    const double now = pf::Clock::currentTime();
    const double distant = pf::kDistantFuture;
    // Builds a login reply with the given expiry. A nullptr leaves the key out, which is a
    // different case from "0": the first means 30 days, the second never.
    auto login = [](pf::Id expires) {
        auto reply = pf::MutableDictionary::create();
        reply->setObject(str("OPEN"), "openid");
        reply->setObject(str("TOKEN"), "access_token");
        reply->setObject(str("ENC"), "encrytoken");
        if (expires) reply->setObject(expires, "expires_in");
        return reply;
    };
    struct Case {
        const char* name;
        std::string command;
        bool general;
        pf::Id reply; // nullptr: the pasteboard is gone
        std::set<std::string> answers;
        std::vector<std::string> calls;
        std::optional<double> expiry = std::nullopt; // checked when set
    };
    // Command "0" is the login, with expires_in accepted as text or number; 2592000 seconds are 30
    // days of 86400. "1" is the story. Other names are turned into a method of the delegate with a
    // lower-case first letter, so "AppChallenge" looks for appChallengeResponse:. The delegate's
    // specific method wins over responseDidReceived:forMessage:, and just one of them is called.
    // Commands are compared as text, so "01" leads to 01Response: and not to the story, and "7"
    // leads nowhere.
    const std::vector<Case> cases = {
        {"login, named pasteboard", "0", false, login(str("3600")), {}, {"zozirovDidLogin"}, now + 3600},
        {"login, general pasteboard", "0", true, login(str("60")), {}, {"zozirovDidLogin"}, now + 60},
        {"expiry 0 never expires", "0", false, login(str("0")), {}, {"zozirovDidLogin"}, distant},
        {"expiry missing: 30 days", "0", false, login(nullptr), {}, {"zozirovDidLogin"}, now + 2592000},
        {"expiry no number: 30 days", "0", false, login(str("abc")), {}, {"zozirovDidLogin"}, now + 2592000},
        {"expiry a number object", "0", false, login(pf::num(120)), {}, {"zozirovDidLogin"}, now + 120},
        {"user cancelled", "0", false, dict({{"user_cancelled", str("YES")}}), {}, {"zozirovDidNotLogin:YES"}},
        {"named pasteboard gone", "0", false, nullptr, {}, {"zozirovDidNotLogin:YES"}},
        {"story to its own operation",
         "1",
         false,
         dict({{"response_data", responseData(0)}}),
         {"sendStoryResponse:", "responseDidReceived:forMessage:"},
         {"sendStoryResponse:"}},
        {"story to the general operation",
         "1",
         false,
         dict({{"response_data", responseData(0)}}),
         {"responseDidReceived:forMessage:"},
         {"responseDidReceived:forMessage:SendStory"}},
        {"AppChallenge to its own operation",
         "AppChallenge",
         false,
         dict({{"response_data", responseData(3)}}),
         {"appChallengeResponse:", "responseDidReceived:forMessage:"},
         {"appChallengeResponse:"}},
        {"AppChallenge to the general operation",
         "AppChallenge",
         false,
         dict({{"response_data", responseData(3)}}),
         {"responseDidReceived:forMessage:"},
         {"responseDidReceived:forMessage:AppChallenge"}},
        {"01 is a named command",
         "01",
         false,
         dict({{"response_data", responseData(0)}}),
         {"01Response:", "sendStoryResponse:"},
         {"01Response:"}},
        {"named command nobody answers", "AppGiftRequest", false, dict({{"response_data", responseData(0)}}), {}, {}},
        {"named command without a response",
         "AppChallenge",
         false,
         dict({{"response_data", str("not data")}}),
         {"appChallengeResponse:"},
         {}},
        {"another number", "7", false, login(str("1")), {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All rows share one delegate and one session, so calls recorded for the row before must
        // go first.
        clearCalls();
        // Sets which optional methods the delegate claims to have; this alone decides between the
        // specific method, the general one and silence.
        delegate->answers = c.answers;
        // What the request says does not matter to the reply. It is saved for its side effect, a
        // new lastPasteboard() value for the reply and its URL.
        auto request = dict({{"scope", str("get_user_info")}});
        if (c.general) {
            OpenApi::saveDictionaryByGeneralPastboard(request);
        } else {
            OpenApi::saveDictionary(request, nullptr);
        }
        if (c.reply) {
            leaveReply(c.general, c.reply);
        } else {
            // Takes the pasteboard away instead of leaving it without a reply. The login row that
            // does this expects a cancelled login.
            pf::Pasteboard::removePasteboardWithName(*OpenApi::lastPasteboard());
        }
        // True means that the URL was taken as a reply, not that someone was told: the rows with
        // no expected call return true as well.
        EXPECT_TRUE(OpenApi::processMessage(replyURL(c.command, c.general)));
        EXPECT_EQ(delegate->calls, c.calls);
        for (const auto& response : delegate->responses) {
            ASSERT_TRUE(response);
            // Shows that the nested archive was decoded in full, since responseData() wrote the
            // same code into both places.
            EXPECT_TRUE(response->jsonResponse()->isEqual(*dict({{"ret", pf::num(response->retCode())}})));
        }
        if (c.expiry) {
            EXPECT_EQ(session->accessToken(), "TOKEN");
            EXPECT_EQ(session->openId(), "OPEN");
            EXPECT_EQ(session->encryToken(), "ENC");
            ASSERT_TRUE(session->expirationDate());
            EXPECT_NEAR(session->expirationDate()->timeIntervalSinceReferenceDate(), *c.expiry, 0.01);
        }
        if (c.general) {
            EXPECT_FALSE(dictionaryOn("", *OpenApi::lastPasteboard())); // read once, then removed
        }
    }
}

TEST_F(OpenApiTest, URLsThatAreNoReplyOfTheKit) {
    OpenApi::saveDictionary(dict({{"scope", str("all")}}), nullptr);
    // A cancelled login lies ready on the pasteboard, so if one of the URLs below were taken for a
    // reply, the delegate would record a call and the check for no calls would fail.
    leaveReply(false, dict({{"user_cancelled", str("YES")}}));
    // Another scheme is refused; other than three path components goes to the session, never to the reply.
    EXPECT_FALSE(OpenApi::processMessage("zozirov9999://qzapp/a/0?generalpastboard=0"));
    OpenApi::processMessage("zozirov1101://qzapp/0?generalpastboard=0");
    OpenApi::processMessage("zozirov1101://qzapp/a/b/0?generalpastboard=0");
    // The script's hand-over of such a URL comes back to the session's script once, never in a loop.
    EXPECT_FALSE(OpenApi::processMessageCallByOAuth("zozirov1101://qzapp/0?generalpastboard=0", *session));
    EXPECT_TRUE(delegate->calls.empty());
    // The decision rests on the scheme, which carries the registered app id: zozirov1101 is
    // accepted and zozirov9999 is not, with the same path.
    EXPECT_TRUE(OpenApi::canHandleOpenURL("zozirov1101://qzapp/a/0"));
    EXPECT_FALSE(OpenApi::canHandleOpenURL("zozirov9999://qzapp/a/0"));
}

TEST_F(OpenApiTest, TheScriptsHandOverIgnoresAGonePasteboardAndFillsTheHandler) {
    OpenApi::saveDictionary(dict({{"scope", str("all")}}), nullptr);
    pf::Pasteboard::removePasteboardWithName(*OpenApi::lastPasteboard());
    // The URL is still reported as handled. processMessage would turn the same missing pasteboard
    // into a cancelled login; this way in must stay silent.
    EXPECT_TRUE(OpenApi::processMessageCallByOAuth(replyURL("0", false), *session));
    EXPECT_TRUE(delegate->calls.empty()); // no cancelled login stands in for the missing reply

    OpenApi::saveDictionary(dict({{"scope", str("all")}}), nullptr);
    leaveReply(false, dict({{"openid", str("O2")}, {"access_token", str("T2")}, {"expires_in", str("10")}}));
    EXPECT_TRUE(OpenApi::processMessageCallByOAuth(replyURL("0", false), *session));
    // The reply fills the session that was passed in, here the fixture's own.
    EXPECT_EQ(session->openId(), "O2");
    EXPECT_EQ(session->accessToken(), "T2");
    // Only the cancelled login is ruled out here; other calls the delegate may have recorded are
    // left open.
    EXPECT_TRUE(std::find(delegate->calls.begin(), delegate->calls.end(), "zozirovDidNotLogin:YES") ==
                delegate->calls.end());
}

// Replies that do not read as a dictionary never crash: a named pasteboard's counts as a cancelled login, a general
// pasteboard's is ignored.
TEST_F(OpenApiTest, MalformedReplies) {
    struct Case {
        bool general;
        std::shared_ptr<pf::Data> bytes;
        std::vector<std::string> calls;
    };
    // On a named pasteboard it matters how the reply fails. Bytes that are no archive count as a
    // cancelled login, while a proper archive of an array can be read but is no dictionary and
    // leads to no call. On the general pasteboard neither row leads to a call.
    for (const Case& c : {Case{false, pf::Data::create(std::string("not an archive")), {"zozirovDidNotLogin:YES"}},
                          Case{true, pf::Data::create(std::string("\0\1\2")), {}},
                          Case{false, archive(pf::arr({str("openid")})), {}}, Case{true, archive(str("TOKEN")), {}}}) {
        clearCalls();
        if (c.general) {
            OpenApi::saveDictionaryByGeneralPastboard(dict({}));
            pf::Pasteboard::generalPasteboard()->setDataForPasteboardType(c.bytes, *OpenApi::lastPasteboard());
        } else {
            OpenApi::saveDictionary(dict({}), nullptr);
            pf::Pasteboard::pasteboardWithName(*OpenApi::lastPasteboard(), false)
                ->setDataForPasteboardType(c.bytes, kQZAppDataType);
        }
        // The URL is well formed in each row, so it counts as handled however bad the data behind
        // it is.
        EXPECT_TRUE(OpenApi::processMessage(replyURL("0", c.general)));
        EXPECT_EQ(delegate->calls, c.calls);
    }
}

TEST_F(OpenApiTest, QueryParsing) {
    // Only pairs with a name and exactly one "=" survive: "=2", "b=3=4" and "d" are dropped. A
    // repeated name keeps its last value, so a is 5 and not 1, and escapes are decoded, so
    // %E4%BD%A0 becomes one character.
    auto parsed = OpenApi::dictionaryByParseUrlFromSeparator("x://h/p?a=1&=2&b=3=4&c=%E4%BD%A0&a=5&d", "?");
    EXPECT_TRUE(parsed->isEqual(*dict({{"a", str("5")}, {"c", str("你")}})));
    // Without the separator there is no query, and the result is an empty dictionary, not a null
    // pointer.
    EXPECT_EQ(OpenApi::dictionaryByParseUrlFromSeparator("x://h/p", "?")->count(), 0u);
}

TEST_F(OpenApiTest, AppVersionProbes) {
    struct Case {
        std::vector<std::string> schemes;
        int qq, qzone;
        bool qzoneInstalled, qqGeneral, qzoneGeneral;
    };
    // An app's version is the highest one whose scheme is claimed, whatever the order:
    // mqqopensdkapiV2 together with mqq gives 3. The general pasteboard needs the top version, 3
    // for QQ and 5 for QZone. isQZoneInstalled() is not the same as a version above 0: mqzone
    // alone gives version 1 and mqzoneopensdkapi19 alone gives 4, and both count as not installed.
    const std::vector<Case> cases = {
        {{}, 0, 0, false, false, false},
        {{"mqq"}, 1, 0, false, false, false},
        {{"mqq", "mqqOpensdkSSoLogin"}, 2, 0, false, false, false},
        {{"mqqopensdkapiV2", "mqq"}, 3, 0, false, true, false},
        {{"mqzone"}, 0, 1, false, false, false},
        {{"mqzoneopensdk"}, 0, 2, true, false, false},
        {{"mqzoneopensdkapi"}, 0, 3, true, false, false},
        {{"mqzoneopensdkapi19"}, 0, 4, false, false, false},
        {{"mqzoneopensdkapiV2", "mqzoneopensdkapi"}, 0, 5, true, false, true},
    };
    for (const Case& c : cases) {
        // Removes the apps of the row before; a scheme left over from it would raise the version
        // found in this one.
        pf::OtherApps::removeAll();
        FakeOtherApp app(c.schemes);
        EXPECT_EQ(OpenApi::qqVersion(), c.qq);
        EXPECT_EQ(OpenApi::qzoneVersion(), c.qzone);
        EXPECT_EQ(OpenApi::isQZoneInstalled(), c.qzoneInstalled);
        EXPECT_EQ(OpenApi::isSupportGeneralPastboard(), c.qqGeneral);
        EXPECT_EQ(OpenApi::isQZoneSupportGeneralPastboard(), c.qzoneGeneral);
    }
}

// The entries are added in a fixed order, and the first missing input ends the list, after which
// only the SDK's own entries follow. One input can fill several entries: appid gives both app_id
// and client_id.
TEST_F(OpenApiTest, RequestDictionaryStopsAtTheFirstMissingValue) {
    auto sdk = ZcApiTool::SDKInfo();
    auto full = OpenApi::requestDictionary(dict({{"permission", str("a,b")},
                                                 {"appid", str("1101")},
                                                 {"ResponseType", str("token")},
                                                 {"jsVersion", str("7")},
                                                 {"bundleId", str("com.example.kemmo")}}));
    std::vector<std::string> keys;
    // Collected in the dictionary's own order, since the comparison covers the order of the
    // entries as well as their names.
    for (const auto& key : full->allKeys())
        keys.push_back(pf::stringValue(key));
    EXPECT_EQ(keys,
              (std::vector<std::string>{"scope", "app_id", "client_id", "app_name", "response_type", "jsVersion",
                                        "bundleId", "sdkv", "sdkp", "status_os", "status_machine", "status_version"}));
    EXPECT_EQ(full->textForKey("app_name"), "Kemmo");
    auto noType = OpenApi::requestDictionary(dict({{"permission", str("a")}, {"appid", str("1101")}}));
    // The four are scope, app_id, client_id and app_name; the missing ResponseType ends the list
    // there.
    EXPECT_EQ(noType->count(), 4u + sdk->count());
    EXPECT_FALSE(noType->objectForKey("jsVersion"));
    // The permission comes first, so without it the appid is not used either and nothing but the
    // SDK's entries remains.
    EXPECT_TRUE(OpenApi::requestDictionary(dict({{"appid", str("1101")}}))->isEqual(*sdk));
}

// The QQ app reads the request from the pasteboard the login URL names and answers on it.
TEST_F(OpenApiTest, LoginThroughTheQQAppOnANamedAndTheGeneralPasteboard) {
    pf::OtherApps::setOwnAppHandler([](const std::string& url) { OpenApi::handleOpenURL(url); });
    for (bool general : {false, true}) {
        SCOPED_TRACE(general ? "general" : "named");
        clearCalls();
        pf::OtherApps::removeAll();
        // Set again after removeAll(), so that the reply URL still reaches handleOpenURL in this
        // pass.
        pf::OtherApps::setOwnAppHandler([](const std::string& url) { OpenApi::handleOpenURL(url); });
        std::vector<std::string> schemes{"mqqOpensdkSSoLogin"};
        // The extra scheme lifts QQ from version 2 to version 3, and this is what moves the
        // exchange to the general pasteboard.
        if (general) schemes.push_back("mqqopensdkapiV2");
        FakeOtherApp qq(schemes);
        std::shared_ptr<pf::Dictionary> request;
        // Acts as the QQ app. It takes the pasteboard name from the last path component, keeps the
        // request it finds there for the checks below, writes its login reply to the same place
        // and sets the URL that leads back to the application. The reply has to be written before
        // that URL is opened, because the URL carries only the name and not the data.
        qq.onOpen = [&](const std::string& url) {
            auto parsed = pf::URL::create(url);
            ASSERT_TRUE(parsed);
            std::string name = parsed->lastPathComponent();
            // Mirrors the storage rule: on the general pasteboard the name is the type, on a named
            // one it is the board.
            request = general ? dictionaryOn("", name) : dictionaryOn(name, kQZAppDataType);
            auto reply = archive(dict({{"openid", str("QQOPEN")}, {"access_token", str("QQTOKEN")}}));
            if (general) {
                pf::Pasteboard::generalPasteboard()->setDataForPasteboardType(reply, name);
            } else {
                pf::Pasteboard::pasteboardWithName(name, false)->setDataForPasteboardType(reply, kQZAppDataType);
            }
            qq.answer = "zozirov1101://qzapp/" + name + "/0?generalpastboard=" + (general ? "1" : "0");
        };
        auto data = dict({{"scope", str("get_user_info")}, {"app_id", str("1101")}});
        ASSERT_TRUE(OpenApi::openQQWithCommand(0, std::nullopt, data));
        // Opening the app and coming back both pass through the main run loop, so nothing has
        // happened yet when openQQWithCommand returns.
        ASSERT_TRUE(driver.runMainUntil([&] { return !delegate->calls.empty(); }));
        ASSERT_EQ(qq.opened.size(), 1u);
        EXPECT_EQ(qq.opened[0], "mqqOpensdkSSoLogin://SSoLogin/zozirov1101/" + *OpenApi::lastPasteboard() +
                                    "?generalpastboard=" + (general ? "1" : "0"));
        if (general) {
            // The general pasteboard uses a fixed name built from the application's scheme, which
            // serves as the entry's type.
            EXPECT_EQ(*OpenApi::lastPasteboard(), "com.zozirov.zozirov1101");
        }
        ASSERT_TRUE(request);
        EXPECT_TRUE(request->isEqual(*data));
        EXPECT_EQ(delegate->calls, std::vector<std::string>{"zozirovDidLogin"});
        EXPECT_EQ(session->accessToken(), "QQTOKEN");
    }
    // QQ without the single sign-on scheme, or another command, or the scheme not registered: nothing is sent.
    pf::OtherApps::removeAll();
    // Only the plain mqq scheme, so QQ counts as version 1 and offers no single sign-on.
    FakeOtherApp old({"mqq"});
    EXPECT_FALSE(OpenApi::openQQWithCommand(0, std::nullopt, dict({})));
    // The sign-on scheme is available from here on, so the refusal of command 1 comes from the
    // command itself and the next one from the app id.
    FakeOtherApp sso({"mqqOpensdkSSoLogin"});
    EXPECT_FALSE(OpenApi::openQQWithCommand(1, std::nullopt, dict({})));
    // Another app id calls for another reply scheme, one the application does not register, so QQ
    // would have no way back.
    OpenApi::registerApp("2202");
    EXPECT_FALSE(OpenApi::openQQWithCommand(0, std::nullopt, dict({})));
    EXPECT_TRUE(old.opened.empty());
    EXPECT_TRUE(sso.opened.empty());
}

TEST_F(OpenApiTest, CommandsToTheQZoneApp) {
    // The mqzoneopensdkapi scheme makes this version 3, which is enough to send commands; the
    // older app at the end has version 2 and is refused.
    FakeOtherApp qzone({"mqzoneopensdkapi", "mqzoneopensdk"});
    auto data = dict({{"appid", str("1101")}});
    ASSERT_TRUE(OpenApi::sendCommandToQZone("AppInvitation", data));
    ASSERT_TRUE(OpenApi::shareWithQZoneWithData(data));
    // The URLs are opened from the main run loop, so the fake app has seen none of them before it
    // is drained.
    driver.drainMain();
    ASSERT_EQ(qzone.opened.size(), 2u);
    // lastPasteboard() now names the second request, so only the second URL can be compared in
    // full; the first is checked by its ending. Sharing is sent as command 1, the other command by
    // its name.
    EXPECT_EQ(qzone.opened[1],
              "mqzoneopensdkapi://qzapp/zozirov1101/" + *OpenApi::lastPasteboard() + "/1?generalpastboard=0");
    EXPECT_NE(qzone.opened[0].find("/AppInvitation?generalpastboard=0"), std::string::npos);
    EXPECT_TRUE(dictionaryOn(*OpenApi::lastPasteboard(), kQZAppDataType)->isEqual(*data));
    pf::OtherApps::removeAll();
    FakeOtherApp old({"mqzoneopensdk"}); // version 2
    EXPECT_FALSE(OpenApi::sendCommandToQZone("AppInvitation", data));
}

} // namespace

namespace {

// The launchers the scripts and the application may use, and the natives' own answers through the script.
TEST_F(OpenApiTest, ScriptLaunchersAndNatives) {
    FakeOtherApp qq({"mqqOpensdkSSoLogin", "mqq"});
    FakeOtherApp qzone({"mqzoneopensdkapi", "mqzoneopensdk"});
    auto params = dict({{"permission", str("all")},
                        {"appid", str("1101")},
                        {"ResponseType", str("token")},
                        {"appScheme", str("zozirov1101")},
                        {"QQApiScheme", str("mqqOpensdkSSoLogin")},
                        {"QQHost", str("SSoLogin")},
                        {"QZoneApiScheme", str("mqzoneopensdkapi")},
                        {"QZoneHost", str("qzapp")}});
    // The launchers meant for the script answer with the texts "true" and "false" instead of
    // booleans.
    EXPECT_EQ(OpenApi::sendCommandToQQWith(params), "true");
    // Copied at once, because the next launcher saves a request of its own and replaces
    // lastPasteboard().
    const std::string qqBoard = *OpenApi::lastPasteboard();
    EXPECT_EQ(OpenApi::sendCommandToQZoneWith(params), "true");
    const std::string qzoneBoard = *OpenApi::lastPasteboard();
    // An empty app id is refused, and the single URL expected in qq.opened below shows that
    // nothing was sent for it.
    EXPECT_EQ(OpenApi::sendCommandToQQWith(dict({{"appid", str("")}})), "false");
    EXPECT_TRUE(OpenApi::openQZone());
    driver.drainMain();
    EXPECT_EQ(qq.opened,
              std::vector<std::string>{"mqqOpensdkSSoLogin://SSoLogin/zozirov1101/" + qqBoard + "?generalpastboard=0"});
    ASSERT_EQ(qzone.opened.size(), 2u);
    // QZone gets the login command as a last component "/0", while the QQ URL above ends with the
    // pasteboard name. Opening QZone by itself carries no pasteboard at all.
    EXPECT_EQ(qzone.opened[0], "mqzoneopensdkapi://qzapp/zozirov1101/" + qzoneBoard + "/0?generalpastboard=0");
    EXPECT_EQ(qzone.opened[1], "mqzoneopensdk://qzapp/zozirov1101/");
    // The script's parameter names are translated for the app: permission becomes scope, and appid
    // fills both app_id and client_id. The scheme and host entries only shape the URL and are not
    // passed on.
    EXPECT_TRUE(dictionaryOn(qqBoard, kQZAppDataType)
                    ->isEqual(*dict({{"scope", str("all")},
                                     {"app_id", str("1101")},
                                     {"client_id", str("1101")},
                                     {"app_name", str("Kemmo")},
                                     {"response_type", str("token")}})));

    // The application's own launcher: QZone first unless the first call is 1; the delegate becomes the current session.
    auto other = std::make_shared<RecordingSessionDelegate>();
    // With 0 as the first call the login goes to QZone although QQ is available too.
    EXPECT_TRUE(OpenApi::niceAuthorizeWithPermission(std::string("all"), other, 0, std::string("1101")));
    EXPECT_EQ(OpenApi::currentSession(), other);
    // Without an app id the call fails and opens nothing: the counts below show one more URL for
    // QZone, from the call before, and none for QQ.
    EXPECT_FALSE(OpenApi::niceAuthorizeWithPermission(std::string("all"), delegate, 1, std::nullopt));
    driver.drainMain();
    EXPECT_EQ(qzone.opened.size(), 3u);
    EXPECT_EQ(qq.opened.size(), 1u);

    // Natives through the script: the address is escaped before it is opened; a URL no app claims goes on.
    auto eval = [](const std::string& script) { return ZCOSDKJSBridge::shareInstance()->evaluateJavascript(script); };
    // The answer comes back before the URL is opened; what QQ really received is checked after the
    // run loop has been drained at the end.
    EXPECT_EQ(eval("openapi.openURL(JSON.stringify({url: 'mqq://a b'}))"), "true");
    EXPECT_EQ(eval("openapi.openURL(JSON.stringify({url: 'nobody://x'}))"), "false");
    EXPECT_EQ(eval("openapi.isSupportPastboard(JSON.stringify({url: 'mqq://'}))"), "true");
    EXPECT_EQ(eval("openApi.isAppVersion('{}')"), "false");
    EXPECT_EQ(eval("openApi.isAppVersion(JSON.stringify({a: 'x://', b: 'mqzoneopensdk://qzapp'}))"), "true");
    // This native answers with YES or NO, unlike its neighbours with true and false, and a missing
    // urlStr counts as NO.
    EXPECT_EQ(eval("openApi.handleOpenUrlJudge(JSON.stringify({urlStr: 'zozirov1101://qzapp/a/0'}))"), "YES");
    EXPECT_EQ(eval("openApi.handleOpenUrlJudge('{}')"), "NO");
    EXPECT_EQ(eval("String(openapi.getSystemOSVersion())"), "7");
    driver.drainMain();
    // The space arrives as %20, and this is the last URL QQ got: the later evaluations only ask
    // questions and open nothing in it.
    EXPECT_EQ(qq.opened.back(), "mqq://a%20b");
}

} // namespace
