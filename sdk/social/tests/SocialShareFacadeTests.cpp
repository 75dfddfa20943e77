/*
 * Drives the sharing facade end to end against a local HTTP server and fake platform classes,
 * checking answers, stored tokens, requests and opened screens. The fixture routes the batch share
 * calls to a reply that a test can change, and registers the fakes by name so that the facade
 * finds them through the class registry. Most tests first register the API key twice and narrow
 * the platform lists, since calls made before registration are refused with code 1000. Fakes write
 * into journals owned by the fixture, and callbacks write into an Outcome that counts its calls.
 * The last two tests exercise the share content and the theme without that fixture.
 */
#include "platform/device/DeviceProfile.h"
#include "platform/foundation/Array.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Dictionary.h"
#include "platform/ui/kit/UIView.h"
#include "sdk/social/core/VDSocialError.h"
#include "sdk/social/module/VDSocialShareSDKClass.h"
#include "sdk/social/share/VDSocialShareContent.h"
#include "sdk/social/share/VDSocialShareManager.h"
#include "sdk/social/share/VDSocialShareQQ.h"
#include "sdk/social/share/VDSocialShareSDK_mbaas.h"
#include "sdk/social/share/VDSocialShareTheme.h"
#include "sdk/social/share/VDSocialShareWX.h"
#include "sdk/social/tests/SocialLoginFakes.h"
#include "sdk/social/tests/SocialShareFakes.h"
#include "sdk/social/tests/SocialTestSupport.h"

#include <gtest/gtest.h>

namespace {

using pf::FakeHttpServer;
using socialtest::Outcome;
using Facade = VDSocialShareSDK_mbaas;

// The order counts: the share list is compared with this vector element by element, and the login
// list is expected to be its first four keys.
const std::vector<std::string> kAppKeys = {"sinaweibo",       "qqweibo",  "qqdenglu", "renren", "weixin_session",
                                           "weixin_timeline", "qqfriend", "email",    "sms"};

// Takes any object, not just strings, so that a test can put a number among the keys and reach the
// element check.
std::shared_ptr<pf::Array> keys(std::initializer_list<pf::Id> objects) {
    return pf::Array::create(std::vector<pf::Id>(objects));
}

// A value that does not cast to an array gives an empty vector, so a comparison with {} cannot
// tell an empty list from a value of another type.
std::vector<std::string> strings(const pf::Id& array) {
    std::vector<std::string> out;
    if (auto list = pf::as<pf::Array>(array)) {
        for (std::size_t i = 0; i < list->count(); ++i) {
            out.push_back(pf::stringValue(list->objectAtIndex(i)));
        }
    }
    return out;
}

// An outcome without an error gives "", so a missing error shows up as a failed comparison instead
// of a null dereference.
std::string messageOf(const Outcome& outcome) {
    return outcome.error ? outcome.error->localizedDescription() : "";
}

// Passes a size but no source image. The tests only need an image object to hand over, and compare
// it by pointer where they compare it at all.
std::shared_ptr<const pf::UIImage> picture(float side) {
    return VDSocialUtility::imageWithImageSimple(nullptr, pf::CGSize{side, side});
}

// Joins the gtest fixture with the shared social one, whose server, driver and alerts are used
// unqualified below. Being a base, that part is built before this constructor body and destroyed
// after the members declared here.
class SocialShareFacadeTest : public ::testing::Test, public socialtest::SocialFixture {
protected:
    // The two client singletons are dropped first, so a test does not start with the WeChat or QQ
    // state of the one before it.
    SocialShareFacadeTest() {
        VDSocialShareWX::destroyWX();
        VDSocialShareQQ::destroyQQ();
        // The reply is read at the time of each request, so a test can change it between two
        // shares. The lock covers a handler that runs while the test thread is writing a new
        // reply.
        auto batch = [this](const FakeHttpServer::Request&) {
            std::lock_guard lock(replyMutex);
            return FakeHttpServer::Response::text(200, batchReply);
        };
        server.route("POST", "/social/api/2.0/share_batch", batch);
        server.route("POST", "/social/api/2.0/share_batch/upload", batch);
        // Requests without a route of their own, unless the base fixture has one for them, get an
        // empty dictionary with status 200.
        server.setDefaultHandler(
            [](const FakeHttpServer::Request&) { return FakeHttpServer::Response::text(200, "{}"); });
        // The facade looks for a component under this prefix plus its kind. Only "thirdplatform"
        // offers the edit view, and the six classes share one journal, so its size counts the
        // calls of all kinds together.
        for (const char* kind : {"thirdplatform", "qq", "weixin", "localmedia", "multi", "copy"}) {
            registered.add(std::string("VDSocialShareComponent_") + kind,
                           std::make_shared<socialtest::FakeShareComponentClass>(
                               kind, std::string(kind) == "thirdplatform", components));
        }
        // Each fake menu class knows its own registered name and writes it into the common
        // journal, which is how a test sees the variant that was chosen.
        for (const char* name :
             {VDSocialShareMenuClass::kListClassName, VDSocialShareMenuClass::kMatrixClassName,
              VDSocialShareMenuClass::kPadDirectClassName, VDSocialShareMenuClass::kPadLayerClassName}) {
            registered.add(name, std::make_shared<socialtest::FakeShareMenuClass>(name, menus));
        }
        // These four are kept as members too, because the tests read what they recorded and change
        // how they answer.
        registered.add("VDSocialBaseViewController", base);
        registered.add("WXApi", wx);
        registered.add("QQApiInterface", qq);
        registered.add("VDSocialAuthViewController", pages);
    }
    // The order matters. The handlers capture this, so the server stops while replyMutex and
    // batchReply still exist. Draining the main queue then lets pending callbacks run before the
    // journals and singletons go.
    ~SocialShareFacadeTest() override {
        server.stop();
        driver.drainMain();
        VDSocialShareWX::destroyWX();
        VDSocialShareQQ::destroyQQ();
        // Undoes the phone or pad profile that the menu test sets, which would otherwise carry
        // over to later tests.
        pf::DeviceProfile::resetCurrent();
    }
    // The registration both modules make, then the app's narrowing; the activation calls are awaited.
    void registerAsTheApp() {
        // Both calls use the same key, yet each sends its own activation request, hence the 2 in
        // the wait below.
        Facade::registerApiKey(std::string("share-key"));
        Facade::registerApiKey(std::string("share-key"));
        Facade::setSupportPlatforms(kAppKeys);
        // The wait keeps late activation calls out of the request counts that tests take
        // afterwards. A failed ASSERT leaves only this helper, so the calling test still runs on.
        ASSERT_TRUE(settle(2));
    }
    void setReply(std::string reply) {
        std::lock_guard lock(replyMutex);
        batchReply = std::move(reply);
    }
    // Runs one batch share and returns its outcome. Pass awaitReply as true when a server reply is
    // expected; with false the queue is merely drained, which suits refusals that are decided
    // without the network.
    std::shared_ptr<Outcome> batchShare(const std::shared_ptr<pf::Array>& shareTypes,
                                        std::shared_ptr<VDSocialShareContent> content, bool awaitReply) {
        auto outcome = std::make_shared<Outcome>();
        Facade::shareToCommunitiesWithShareTypes(shareTypes, content, socialtest::recordInto(outcome));
        if (awaitReply) {
            EXPECT_TRUE(driver.runMainUntil([&] { return outcome->calls > 0; }));
        }
        // Drained even after the answer has come, so that a second callback would be counted and
        // break the tests that expect exactly one call.
        driver.drainMain();
        return outcome;
    }
    // Builds a new object on each call, so images added in one test step do not show up in the
    // next.
    static std::shared_ptr<VDSocialShareContent> content() {
        return VDSocialShareContent::shareContentWithDescription(std::string("text"), std::string("http://v.example/1"),
                                                                 std::string("title"));
    }
    // Reads the stored user data directly and not through the facade. The facade says no for a
    // platform outside the narrowed lists even when its token is still stored, and some tests need
    // to see that difference.
    bool hasSession(const std::string& platform) {
        auto info = VDSocialUserVector::defaultUserVector()->getUserInfoWithPlatformType(platform);
        return info && info->isTokenInfoValid();
    }

    socialtest::Registered registered;
    // Shared with the six component classes and, through them, with every component they make. An
    // entry therefore outlives the component that wrote it.
    std::shared_ptr<std::vector<socialtest::ComponentCall>> components =
        std::make_shared<std::vector<socialtest::ComponentCall>>();
    std::shared_ptr<std::vector<socialtest::MenuOpened>> menus =
        std::make_shared<std::vector<socialtest::MenuOpened>>();
    std::shared_ptr<socialtest::FakeBaseViewControllerClass> base =
        std::make_shared<socialtest::FakeBaseViewControllerClass>();
    std::shared_ptr<socialtest::FakeWXApiClass> wx = std::make_shared<socialtest::FakeWXApiClass>();
    std::shared_ptr<socialtest::FakeQQApiInterfaceClass> qq = std::make_shared<socialtest::FakeQQApiInterfaceClass>();
    std::shared_ptr<socialtest::FakeAuthPageClass> pages = std::make_shared<socialtest::FakeAuthPageClass>();
    // Guards batchReply, which the test writes and the server's handler reads.
    std::mutex replyMutex;
    std::string batchReply = "{}";
};

// Follows the platform lists through registration, narrowing, a second narrowing and the return to
// the full lists, and checks how the lists decide which component serves a key.
TEST_F(SocialShareFacadeTest, RegistrationAndTheAppsNarrowing) {
    registerAsTheApp();
    auto config = VDSocialConfig::currentConfig();
    EXPECT_EQ(config->apiKey, "share-key");
    // Narrowing filters both lists from the same nine keys. The WeChat keys, "qqfriend", "email"
    // and "sms" can be shared to but not logged in to, so four remain here and nine in the share
    // list.
    EXPECT_EQ(config->platformList(kVDSAuthPlatform),
              (std::vector<std::string>{"sinaweibo", "qqweibo", "qqdenglu", "renren"}));
    EXPECT_EQ(config->platformList(kVDSSharePlatform), kAppKeys);
    EXPECT_EQ(config->supportPlatformNames, VDSocialConfig::platformDisplayNames());
    EXPECT_EQ(config->imageBundleName, "RevidirAverod.bundle");
    EXPECT_NE(config->cua->find("_ios_share_o_2.3.1_"), std::string::npos);
    EXPECT_EQ(config->theme.integerValue(kVDSThemeMenuStyle), 0);
    // One activation call per registration.
    std::size_t activations = 0;
    for (const auto& request : server.requests()) {
        // The comparison adds 1 for a match and 0 otherwise.
        activations += request.path == "/social/api/statistics/activate_widget";
    }
    EXPECT_EQ(activations, 2u);

    // The component kind of every key, under the app's lists.
    const std::vector<std::pair<std::string, std::optional<std::string>>> kinds = {
        {"sinaweibo", "thirdplatform"},
        {"qqweibo", "thirdplatform"},
        {"renren", "thirdplatform"},
        {"qqdenglu", "qq"},
        {"qqfriend", "qq"},
        {"weixin_session", "weixin"},
        {"weixin_timeline", "weixin"},
        {"email", "localmedia"},
        {"sms", "localmedia"},
        {"multi", "multi"},
        {"copy", "copy"},
        {"kaixin", std::nullopt},
        {"vadez", std::nullopt},
        {"bogus", std::nullopt},
    };
    // An instance must exist exactly when a kind does. "multi" and "copy" have kinds although the
    // app's list lacks them, while "kaixin" has none until a later narrowing lets it in.
    for (const auto& [key, kind] : kinds) {
        EXPECT_EQ(VDSocialShareManager::componentKindOfPlatformType(key), kind) << key;
        EXPECT_EQ(VDSocialShareManager::getShareInstanceWithPlatformType(key) != nullptr, kind.has_value()) << key;
    }
    // Narrowing starts from the full lists every time: repeats stay, unknown keys go.
    Facade::setSupportPlatforms(std::vector<std::string>{"kaixin", "bogus", "sms", "kaixin"});
    // From the input kaixin, bogus, sms, kaixin the login list keeps kaixin twice. The share list
    // also keeps sms between the two, so the caller's order survives as well.
    EXPECT_EQ(config->platformList(kVDSAuthPlatform), (std::vector<std::string>{"kaixin", "kaixin"}));
    EXPECT_EQ(config->platformList(kVDSSharePlatform), (std::vector<std::string>{"kaixin", "sms", "kaixin"}));
    // The same key gave no kind a few lines earlier; just the lists have changed since.
    EXPECT_EQ(VDSocialShareManager::componentKindOfPlatformType("kaixin"), "thirdplatform");
    // No list at all means no narrowing, so both full lists come back.
    Facade::setSupportPlatforms(std::nullopt);
    EXPECT_EQ(config->platformList(kVDSAuthPlatform), VDSocialConfig::fullAuthPlatforms());
    EXPECT_EQ(config->platformList(kVDSSharePlatform), VDSocialConfig::fullSharePlatforms());
}

// Narrows to a platform without login while a valid session for another one is stored. Login,
// profile and batch share must all be refused for it, and the session must survive.
TEST_F(SocialShareFacadeTest, WeixinAloneEmptiesTheLoginList) {
    registerAsTheApp();
    storeSession("sinaweibo", "k", "s");
    Facade::setSupportPlatforms(std::vector<std::string>{"weixin_session"});
    auto config = VDSocialConfig::currentConfig();
    EXPECT_TRUE(config->platformList(kVDSAuthPlatform).empty());
    EXPECT_EQ(config->platformList(kVDSSharePlatform), (std::vector<std::string>{"weixin_session"}));
    // Taken after registration has settled, so the activation calls are already included and any
    // further request would show.
    std::size_t before = server.requestCount();

    auto login = std::make_shared<Outcome>();
    Facade::authorizeWithShareType(std::string("sinaweibo"), 2, false, socialtest::recordInto(login));
    auto profile = std::make_shared<Outcome>();
    Facade::getUserInfoWithShareType(std::string("sinaweibo"), socialtest::recordInto(profile));
    auto batch = batchShare(keys({pf::str("sinaweibo")}), content(), false);
    // All three answer once with code 1002 and leave the platform empty. None of them needs a
    // server reply, so their outcomes can be read straight away.
    for (const auto& outcome : {login, profile, batch}) {
        ASSERT_EQ(outcome->calls, 1);
        EXPECT_EQ(outcome->status, 1);
        EXPECT_EQ(outcome->error->code(), 1002);
        EXPECT_FALSE(outcome->platform);
    }
    EXPECT_EQ(messageOf(*login), "组件不支持此shareType");
    EXPECT_EQ(messageOf(*batch), "组件不支持shareTypes中的平台标识");
    // The facade denies the token here, while the last line of the test finds it still stored:
    // narrowing hides a platform but does not log it out.
    EXPECT_FALSE(Facade::isAccessTokenValidWithShareType(std::string("sinaweibo")));
    // Three calls were refused but just one alert was raised. Its text puts the code and the
    // message on two lines.
    ASSERT_EQ(alerts->alerts.size(), 1u);
    EXPECT_EQ(alerts->alerts[0].message, "错误ID:1002\n错误信息:组件不支持此shareType");
    EXPECT_TRUE(pages->pages.empty());
    EXPECT_EQ(server.requestCount(), before);
    EXPECT_TRUE(hasSession("sinaweibo"));
}

// Each refusal must be answered exactly once and must stop before any request leaves.
TEST_F(SocialShareFacadeTest, BatchShareRefusalsSendNothing) {
    // Has to run before registration, as this is the code 1000 case. Here the answer names the
    // requested platforms, joined by a comma in the order given.
    auto early = batchShare(keys({pf::str("sinaweibo"), pf::str("renren")}), content(), false);
    EXPECT_EQ(early->error->code(), 1000);
    EXPECT_EQ(early->platform, "sinaweibo,renren");
    registerAsTheApp();
    std::size_t before = server.requestCount();
    // One refused call: the keys and content passed in, and the message expected back. The name
    // only labels a failure.
    struct Case {
        const char* name;
        std::shared_ptr<pf::Array> shareTypes;
        std::shared_ptr<VDSocialShareContent> content;
        const char* message;
    };
    // One bad key refuses the whole call: "sinaweibo" is fine alone but not beside "qqdenglu",
    // although that key is in both lists. A number in the array gets a message of its own, and so
    // do missing keys and missing content.
    const std::vector<Case> cases = {
        {"QZone", keys({pf::str("sinaweibo"), pf::str("qqdenglu")}), content(), "组件不支持shareTypes中的平台标识"},
        {"WeChat", keys({pf::str("weixin_session")}), content(), "组件不支持shareTypes中的平台标识"},
        {"empty key", keys({pf::str("")}), content(), "组件不支持shareTypes中的平台标识"},
        {"not a string", keys({pf::str("sinaweibo"), pf::num(3)}), content(), "shareTypes数组中的元素是无效的"},
        {"no keys", keys({}), content(), "无效的shareTypes"},
        {"nil keys", nullptr, content(), "无效的shareTypes"},
        {"no content", keys({pf::str("sinaweibo")}), nullptr, "无效的content"},
    };
    for (const auto& c : cases) {
        auto outcome = batchShare(c.shareTypes, c.content, false);
        ASSERT_EQ(outcome->calls, 1) << c.name;
        EXPECT_EQ(outcome->status, 1) << c.name;
        EXPECT_EQ(outcome->error->code(), 1002) << c.name;
        EXPECT_EQ(messageOf(*outcome), c.message) << c.name;
        // Unlike the refusal before registration, a code 1002 refusal does not report which
        // platforms were asked for.
        EXPECT_FALSE(outcome->platform) << c.name;
    }
    EXPECT_EQ(server.requestCount(), before);
}

// Checks how the server's reply is split into success and failure, and that a platform counted as
// failed loses its stored token.
TEST_F(SocialShareFacadeTest, BatchShareRepliesDecideWhichTokensGo) {
    registerAsTheApp();
    // success and fail are the lists expected in the response, used when status is 0. The two
    // flags say whether each platform's session should still be there afterwards.
    struct Case {
        const char* reply;
        int status;
        std::vector<std::string> success, fail;
        bool sinaKept, renrenKept;
    };
    // Platforms were requested as sinaweibo and renren. With "sinaweibo" as the success value,
    // renren lands in fail and its token goes. {"posted":1} names no success, so both fail and
    // both tokens go, yet the status is still 0. An error reply gives status 1 and leaves the
    // tokens alone.
    const std::vector<Case> cases = {
        {R"({"success":"sinaweibo"})", 0, {"sinaweibo"}, {"renren"}, true, false},
        {R"({"success":"sinaweibo,renren"})", 0, {"sinaweibo", "renren"}, {}, true, true},
        {R"({"posted":1})", 0, {}, {"sinaweibo", "renren"}, false, false},
        // A reply that is not a dictionary says nothing about the platforms: a failure, every token kept.
        {R"(["sinaweibo"])", 1, {}, {}, true, true},
        {R"({"error_code":110,"error_msg":"session expired"})", 1, {}, {}, true, true},
    };
    for (const auto& c : cases) {
        // Stored again in every round, because the round before may have removed one or both.
        storeSession("sinaweibo", "ks", "ss");
        storeSession("renren", "kr", "sr");
        setReply(c.reply);
        auto outcome = batchShare(keys({pf::str("sinaweibo"), pf::str("renren")}), content(), true);
        ASSERT_EQ(outcome->calls, 1) << c.reply;
        EXPECT_EQ(outcome->status, c.status) << c.reply;
        // The platform field repeats the whole request, also when only a part of it succeeded.
        EXPECT_EQ(outcome->platform, "sinaweibo,renren") << c.reply;
        if (c.status == 0) {
            auto response = pf::as<pf::Dictionary>(outcome->response);
            ASSERT_TRUE(response) << c.reply;
            EXPECT_EQ(strings(response->objectForKey("success")), c.success) << c.reply;
            EXPECT_EQ(strings(response->objectForKey("fail")), c.fail) << c.reply;
        } else {
            EXPECT_TRUE(outcome->error) << c.reply;
            EXPECT_FALSE(outcome->response) << c.reply;
        }
        EXPECT_EQ(hasSession("sinaweibo"), c.sinaKept) << c.reply;
        EXPECT_EQ(hasSession("renren"), c.renrenKept) << c.reply;
        // The service saw one call signed with both sessions.
        auto request = server.requests().back();
        EXPECT_EQ(request.path, "/social/api/2.0/share_batch") << c.reply;
        // The checker verifies the signature over the form fields. The session keys are joined in
        // the order of the share types, so ks for sinaweibo comes before kr for renren.
        auto verdict = checker.check(socialtest::formPairs(request.body));
        EXPECT_TRUE(verdict.valid) << c.reply;
        EXPECT_EQ(verdict.values["session_keys"], "ks,kr") << c.reply;
        EXPECT_EQ(verdict.values["title"], "title") << c.reply;
    }
    // The lambda sets the reply before sharing and returns the outcome by value. No session is
    // stored again, since the last case above left the tokens in place.
    EXPECT_EQ(messageOf([&] {
                  setReply("[1]");
                  return *batchShare(keys({pf::str("sinaweibo")}), content(), true);
              }()),
              "The batch share reply is not a dictionary");
}

// An image known by its link travels as a form field on the plain route, while image data goes to
// the upload route as a file part.
TEST_F(SocialShareFacadeTest, BatchShareImageGoesAsLinkOrUpload) {
    registerAsTheApp();
    storeSession("sinaweibo", "ks", "ss");
    setReply(R"({"success":"sinaweibo"})");
    auto byLink = content();
    // The thumbnail is given along with the link, but the link alone decides the route: the
    // request stays a plain form.
    byLink->addImageWithThumbImageImageUrl(picture(2), std::string("http://img.example/p.jpg"));
    batchShare(keys({pf::str("sinaweibo")}), byLink, true);
    auto request = server.requests().back();
    EXPECT_EQ(request.path, "/social/api/2.0/share_batch");
    EXPECT_EQ(checker.check(socialtest::formPairs(request.body)).values["pic_url"], "http://img.example/p.jpg");

    // A link is added first and a picture second. The picture is uploaded, and the link must not
    // appear in the request body.
    auto byImage = content();
    byImage->addImageWithThumbImageImageUrl(nullptr, std::string("http://img.example/first.jpg"));
    byImage->addImageWithThumbImageImageSource(nullptr, picture(4));
    auto outcome = batchShare(keys({pf::str("sinaweibo")}), byImage, true);
    EXPECT_EQ(outcome->status, 0);
    request = server.requests().back();
    EXPECT_EQ(request.path, "/social/api/2.0/share_batch/upload");
    EXPECT_NE(request.body.find("name=\"pic\";filename=\"file.png\""), std::string::npos);
    EXPECT_EQ(request.body.find("pic_url"), std::string::npos);
}

// Covers the path of a single share: registration check, key and content checks, then the
// component registered for the key's kind.
TEST_F(SocialShareFacadeTest, SingleShareReachesTheComponentOfTheKind) {
    auto early = std::make_shared<Outcome>();
    Facade::shareWithShareType(std::string("sinaweibo"), content(), 2, false, socialtest::recordInto(early));
    EXPECT_EQ(early->error->code(), 1000);
    EXPECT_EQ(early->platform, "sinaweibo");
    registerAsTheApp();

    // Kept in a variable because the journal entry is compared by pointer: the component must
    // receive this very object.
    auto shared = content();
    auto outcome = std::make_shared<Outcome>();
    // The orientation value 30 and the status bar flag are not passed to the component. They are
    // stored in the configuration, where the checks below read them.
    Facade::shareWithShareType(std::string("weixin_timeline"), shared, 30, true, socialtest::recordInto(outcome));
    ASSERT_EQ(components->size(), 1u);
    EXPECT_EQ(components->back().kind, "weixin");
    EXPECT_EQ(components->back().platform, "weixin_timeline");
    EXPECT_EQ(components->back().content, shared);
    EXPECT_EQ(VDSocialConfig::currentConfig()->supportedInterfaceOrientations, 30);
    EXPECT_TRUE(VDSocialConfig::currentConfig()->isStatusBarHidden);
    // The fake component keeps the callback without calling it, so the test plays the component's
    // part here. Until this line the share has no answer.
    components->back().result(0, std::string("weixin_timeline"), nullptr, nullptr);
    EXPECT_EQ(outcome->calls, 1);
    EXPECT_EQ(outcome->status, 0);

    struct Case {
        const char* name;
        std::optional<std::string> platform;
        std::shared_ptr<VDSocialShareContent> content;
        const char* message;
        std::optional<std::string> reported;
    };
    // The platform is reported back only in the last case, where the key itself was accepted and
    // the content was missing. A key that is refused or absent leaves it empty.
    const std::vector<Case> refused = {
        {"kaixin after narrowing", std::string("kaixin"), content(), "组件不支持此shareType", std::nullopt},
        {"no key", std::nullopt, content(), "组件不支持此shareType", std::nullopt},
        {"no content", std::string("sms"), nullptr, "无效的content", std::string("sms")},
    };
    for (const auto& c : refused) {
        auto result = std::make_shared<Outcome>();
        Facade::shareWithShareType(c.platform, c.content, 2, false, socialtest::recordInto(result));
        ASSERT_EQ(result->calls, 1) << c.name;
        EXPECT_EQ(result->error->code(), 1002) << c.name;
        EXPECT_EQ(messageOf(*result), c.message) << c.name;
        EXPECT_EQ(result->platform, c.reported) << c.name;
    }
    // A key served by no component class: nothing happens, nothing answers, nothing is shown.
    registered.add("VDSocialShareComponent_localmedia", std::make_shared<pf::ClassObject>());
    // The object just registered replaces the fake under the same name but is a plain class
    // object, not a component class, so there is nothing that could make a component for "email".
    auto silent = std::make_shared<Outcome>();
    Facade::shareWithShareType(std::string("email"), content(), 2, false, socialtest::recordInto(silent));
    driver.drainMain();
    EXPECT_EQ(silent->calls, 0);
    // The one entry is still the WeChat share from above: neither the refused calls nor this one
    // reached a component.
    EXPECT_EQ(components->size(), 1u);
    EXPECT_TRUE(alerts->alerts.empty());
}

// Two ways of not getting an edit view are told apart: a key that is refused with an answer, and a
// component that lacks the view and leaves the caller without one.
TEST_F(SocialShareFacadeTest, EditViewReachesOnlyAComponentThatOffersIt) {
    registerAsTheApp();
    // No callback is passed, so the facade must cope with its absence on the way to the component.
    Facade::showEditViewWithShareType(std::string("sinaweibo"), content(), 2, false, nullptr);
    ASSERT_EQ(components->size(), 1u);
    EXPECT_EQ(components->back().operation, "edit");
    EXPECT_EQ(components->back().kind, "thirdplatform");

    auto refused = std::make_shared<Outcome>();
    // "qqdenglu" can be shared to and has a component, but it is still refused here with code
    // 1002.
    Facade::showEditViewWithShareType(std::string("qqdenglu"), content(), 2, false, socialtest::recordInto(refused));
    EXPECT_EQ(refused->error->code(), 1002);
    EXPECT_EQ(messageOf(*refused), "组件不支持此shareType");

    // Replaces the component class under the same name with one that does not offer the edit view.
    // "renren" passes the key check but then stops without an answer.
    registered.add("VDSocialShareComponent_thirdplatform",
                   std::make_shared<socialtest::FakeShareComponentClass>("plain", false, components));
    auto silent = std::make_shared<Outcome>();
    Facade::showEditViewWithShareType(std::string("renren"), content(), 2, false, socialtest::recordInto(silent));
    EXPECT_EQ(silent->calls, 0);
    EXPECT_EQ(components->size(), 1u);
}

// The menu class depends on the device, on the number of platforms left after filtering and, on a
// pad, on whether a view is given.
TEST_F(SocialShareFacadeTest, MenuVariantsAndEntries) {
    registerAsTheApp();
    auto view = pf::UIView::create();
    // display is what the caller asks for, entries what the menu is expected to receive after
    // filtering and the possible addition of "multi".
    struct Case {
        const char* name;
        bool pad;
        std::vector<std::string> display;
        bool withView;
        const char* className;
        std::vector<std::string> entries;
        bool animated;
    };
    // On a phone, four platforms open the list menu, and five open the matrix with "multi" put in
    // front. The third case asks for six, but kaixin and bogus are dropped first, so four remain
    // and the list is used. A pad gets a matrix even for one platform.
    const std::vector<Case> cases = {
        {"four on a phone",
         false,
         {"sinaweibo", "renren", "weixin_session", "qqfriend"},
         false,
         "VDSocialShareListMenuViewController",
         {"sinaweibo", "renren", "weixin_session", "qqfriend"},
         true},
        {"five on a phone",
         false,
         {"sinaweibo", "renren", "weixin_session", "qqfriend", "sms"},
         false,
         "VDSocialShareMatrixMenuViewController",
         {"multi", "sinaweibo", "renren", "weixin_session", "qqfriend", "sms"},
         true},
        {"outsiders dropped before counting",
         false,
         {"sinaweibo", "kaixin", "renren", "bogus", "sms", "email"},
         false,
         "VDSocialShareListMenuViewController",
         {"sinaweibo", "renren", "sms", "email"},
         true},
        {"pad with a view",
         true,
         {"sms"},
         true,
         "VDSocialShareMatrixMenuViewController_iPad_Direct",
         {"multi", "sms"},
         false},
        {"pad without a view",
         true,
         {"sms"},
         false,
         "VDSocialShareMatrixMenuViewController_iPad_Layer",
         {"multi", "sms"},
         true},
    };
    for (const auto& c : cases) {
        // The profile must be in place before the menu is requested, as the choice of class
        // depends on it. Each round starts from a fresh profile and changes the idiom alone.
        pf::DeviceProfile profile = pf::DeviceProfile::fromInfo();
        profile.idiom = c.pad ? pf::UserInterfaceIdiom::Pad : pf::UserInterfaceIdiom::Phone;
        pf::DeviceProfile::setCurrent(profile);
        // Without this the size check would fail from the second round on.
        menus->clear();
        auto outcome = std::make_shared<Outcome>();
        Facade::showShareMenuWithShareContent(content(), c.display, 2, false, c.withView ? view : nullptr,
                                              socialtest::recordInto(outcome));
        ASSERT_EQ(menus->size(), 1u) << c.name;
        EXPECT_EQ(menus->back().className, c.className) << c.name;
        EXPECT_EQ(menus->back().entries, c.entries) << c.name;
        EXPECT_EQ(menus->back().animated, c.animated) << c.name;
        EXPECT_EQ(menus->back().targetView, c.withView ? view : nullptr) << c.name;
        // Calls the result that the menu was given and expects it to arrive in the caller's
        // outcome, with status 2 unchanged.
        menus->back().result(2, std::string("sms"), nullptr, nullptr);
        EXPECT_EQ(outcome->status, 2) << c.name;
    }
    menus->clear();
    // The flag says whether content is passed. A missing list and a list with nothing left after
    // filtering are refused alike; the third entry has valid keys and fails for its content.
    const std::vector<std::pair<std::optional<std::vector<std::string>>, bool>> refused = {
        {std::nullopt, true}, {std::vector<std::string>{"kaixin", "bogus"}, true}, {kAppKeys, false}};
    for (const auto& [display, hasContent] : refused) {
        auto outcome = std::make_shared<Outcome>();
        Facade::showShareMenuWithShareContent(hasContent ? content() : nullptr, display, 2, false, nullptr,
                                              socialtest::recordInto(outcome));
        EXPECT_EQ(outcome->error->code(), 1002);
        EXPECT_EQ(messageOf(*outcome), hasContent ? "无效的platforms" : "无效的content");
        EXPECT_FALSE(outcome->platform);
    }
    EXPECT_TRUE(menus->empty());
    Facade::closeShareViewController();
    EXPECT_EQ(base->closed, 1);
}

// Covers where client ids are stored, what bad ids do, and which client an incoming URL is handed
// to.
TEST_F(SocialShareFacadeTest, ClientIdsAndOpenURLDispatch) {
    registerAsTheApp();
    auto config = VDSocialConfig::currentConfig();
    Facade::registerWXApp(std::string("zozirov200000017"));
    Facade::registerQQApp(std::string("100000042"), true);
    Facade::registerSinaWeiboApp(std::string("wb-key"));
    EXPECT_EQ(wx->registered, std::vector<std::string>{"zozirov200000017"});
    EXPECT_EQ(config->appId("weixin"), "zozirov200000017");
    // One QQ registration sets the id for both QQ platforms.
    EXPECT_EQ(config->appId("qqdenglu"), "100000042");
    EXPECT_EQ(config->appId("qqfriend"), "100000042");
    EXPECT_EQ(config->appId("sinaweibo"), "wb-key");
    // Holds both flags after the QQ call with true and the Weibo registration. Registering WeChat
    // adds none.
    EXPECT_EQ(config->thirdPlatformsSSOFlag, kVDSSSOSinaWeibo | kVDSSSOQQ);
    // An empty or missing id raises one alert per call, three in all. The alert at index 2 belongs
    // to the API key, and the key registered earlier stays in force.
    Facade::registerWXApp(std::string(""));
    Facade::registerQQApp(std::nullopt, false);
    Facade::registerApiKey(std::string(""));
    ASSERT_EQ(alerts->alerts.size(), 3u);
    EXPECT_EQ(alerts->alerts[2].message, "错误ID:1002\n错误信息:无效的apiKey");
    EXPECT_EQ(config->apiKey, "share-key");

    // handleApp chooses the client that gets the next URL, so it has to be set before each call.
    config->handleApp = VDSocialHandleAppWeixinShare;
    EXPECT_TRUE(Facade::handleOpenURL("zozirov200000017://pay"));
    config->handleApp = VDSocialHandleAppQQShare;
    // The client's own answer is passed on: with accepts set to false, the facade returns false
    // too.
    qq->accepts = false;
    EXPECT_FALSE(Facade::handleOpenURL("zozirov100000042://share"));
    // Handling a URL clears the choice. That is why the next URL reaches neither client, as the
    // two journals below confirm.
    EXPECT_EQ(config->handleApp, VDSocialHandleAppNone);
    EXPECT_FALSE(Facade::handleOpenURL("other://x")); // the single sign-on manager: no login under way
    EXPECT_EQ(wx->handled, std::vector<std::string>{"zozirov200000017://pay"});
    EXPECT_EQ(qq->handled, std::vector<std::string>{"zozirov100000042://share"});

    // Registered by name for the login module.
    Facade::registerClass();
    auto facadeClass = pf::ClassRegistry::classNamedAs<VDSocialShareSDKClass>("VDSocialShareSDK_mbaas");
    ASSERT_TRUE(facadeClass);
    // The facade registered itself, outside the fixture's own helper, so the name is removed by
    // hand to keep it out of later tests.
    pf::ClassRegistry::removeClass("VDSocialShareSDK_mbaas");
}

// Two sessions are stored so that clearing one can be told from clearing all: the profile call
// still needs the sinaweibo token after the renren one has gone.
TEST_F(SocialShareFacadeTest, TokenOperationsAndProfile) {
    registerAsTheApp();
    storeSession("renren", "kr", "sr");
    storeSession("sinaweibo", "ks", "ss");
    EXPECT_TRUE(Facade::isAccessTokenValidWithShareType(std::string("renren")));
    Facade::clearAuthorizeWithShareType(std::string("renren"));
    EXPECT_FALSE(hasSession("renren"));
    auto profile = std::make_shared<Outcome>();
    Facade::getUserInfoWithShareType(std::string("sinaweibo"), socialtest::recordInto(profile));
    // The profile does not arrive within the call, so the main queue is run until the callback has
    // counted up.
    ASSERT_TRUE(driver.runMainUntil([&] { return profile->calls > 0; }));
    EXPECT_EQ(profile->status, 0);
    EXPECT_EQ(profile->platform, "sinaweibo");
    auto reply = pf::as<pf::Dictionary>(profile->response);
    ASSERT_TRUE(reply);
    // The response carries the profile under "userInfo" and, beside it, the token and its expiry
    // as a date object.
    EXPECT_TRUE(pf::as<pf::Dictionary>(reply->objectForKey("userInfo")));
    EXPECT_EQ(pf::stringValue(reply->objectForKey("access_token")), "token-sinaweibo");
    EXPECT_TRUE(pf::as<pf::Date>(reply->objectForKey("expire_in")));
    Facade::clearAllAuthorize();
    EXPECT_FALSE(hasSession("sinaweibo"));
    // A login never answers from a still-valid token: it goes to the page.
    storeSession("renren", "kr", "sr");
    Facade::authorizeWithShareType(std::string("renren"), 2, false, nullptr);
    EXPECT_EQ(pages->pages.size(), 1u);
}

// Checks that missing texts become empty strings and that image, content type and location setters
// ignore incomplete input.
TEST(SocialShareContent, DefaultsImagesAndContentType) {
    pf::TempHome home;
    auto content = VDSocialShareContent::shareContentWithDescription(std::nullopt, std::nullopt, std::nullopt);
    EXPECT_EQ(content->description(), "");
    EXPECT_EQ(content->url(), "");
    EXPECT_EQ(content->title(), "");
    EXPECT_EQ(content->imageObjects()->count(), 0u);
    // Without an image the content type stays at 0. The same call is repeated further down, once
    // an image exists, and then takes effect.
    content->setShareToAPPContentType(1);
    EXPECT_EQ(content->contentType(), 0);
    // A thumbnail alone does not count: without a link or data no entry is added, so the count
    // stays at 0.
    content->addImageWithThumbImageImageUrl(picture(2), std::nullopt);
    content->addImageWithThumbImageImageData(picture(2), nullptr);
    EXPECT_EQ(content->imageObjects()->count(), 0u);
    auto data = pf::Data::create(std::string("bytes"));
    content->addImageWithThumbImageImageData(nullptr, data);
    // With no thumbnail given, the entry holds just the source image, not an empty place for the
    // other.
    EXPECT_EQ(content->lastImageEntry()->count(), 1u);
    EXPECT_EQ(content->lastImageEntry()->objectForKey("source_image"), data);
    content->setShareToAPPContentType(1);
    EXPECT_EQ(content->contentType(), 1);
    content->addLocationInfo(VDSocialLocation{1, 2, 3, 4});
    // A missing location leaves the earlier one in place. Its second field is the longitude, hence
    // the 2 below.
    content->addLocationInfo(std::nullopt);
    ASSERT_TRUE(content->location());
    EXPECT_EQ(content->location()->longitude, 2);
    // Drops the configuration singleton so that later tests start with a new one.
    VDSocialConfig::destroyConfig();
}

// Checked setters need a registered key and platforms, whereas the default theme can be built
// without them and depends on the device.
TEST(SocialShareTheme, DefaultsBySizeClassAndCheckedSetters) {
    socialtest::SocialFixture fixture;
    auto config = VDSocialConfig::currentConfig();
    // Nothing is registered yet, so these three setters raise one alert each and the theme stays
    // empty.
    VDSocialShareTheme::setShareMenuStyle(2);
    VDSocialShareTheme::setAuthorizeViewThemeWithGoBackImage(picture(2));
    VDSocialShareTheme::setHeaderThemeWithBackgroundColor(pf::UIColor::redColor(), std::nullopt, nullptr, std::nullopt);
    EXPECT_EQ(fixture.alerts->alerts.size(), 3u);
    EXPECT_EQ(config->theme.count(), 0u);
    VDSocialShareTheme::setShadeLayerAlpha(0.5f); // unchecked
    EXPECT_DOUBLE_EQ(*config->theme.number(kVDSThemeShadeLayerAlpha), 0.5);

    // Building the defaults replaces what was set before: the alpha of 0.5 becomes 0.26 on both
    // devices. Of the values checked, the header background is the one that differs between phone
    // and pad.
    for (bool pad : {false, true}) {
        pf::DeviceProfile profile = pf::DeviceProfile::fromInfo();
        profile.idiom = pad ? pf::UserInterfaceIdiom::Pad : pf::UserInterfaceIdiom::Phone;
        pf::DeviceProfile::setCurrent(profile);
        VDSocialShareTheme::buildDefaultTheme();
        EXPECT_EQ(config->theme.color(kVDSThemeHeaderBackgroundColor),
                  pad ? pf::UIColor::colorWithWhite(1, 0.97) : pf::UIColor::colorWithRed(0.9647, 0.9647, 0.9647, 1));
        EXPECT_EQ(config->theme.color(kVDSThemeHeaderButtonTitleColor), pf::UIColor::blackColor());
        EXPECT_EQ(config->theme.integerValue(kVDSThemeMenuStyle), 0);
        EXPECT_TRUE(config->theme.boolValue(kVDSThemeCornerFlag));
        // Narrowed to float before comparing, because 0.26 as a float and as a wider number are
        // not equal.
        EXPECT_FLOAT_EQ(static_cast<float>(*config->theme.number(kVDSThemeShadeLayerAlpha)), 0.26f);
    }
    pf::DeviceProfile::resetCurrent();
    // A key and one login platform are enough for the checked setters. They are written directly
    // into the configuration, without going through the facade's registration.
    config->apiKey = "k";
    config->supportPlatforms[kVDSAuthPlatform] = {"renren"};
    VDSocialShareTheme::setShareMenuStyle(3);
    auto button = picture(3);
    // The arguments are background, title colour, button image and button title colour. Blue
    // therefore replaces the black default that was checked in the loop.
    VDSocialShareTheme::setHeaderThemeWithBackgroundColor(std::nullopt, pf::UIColor::redColor(), button,
                                                          pf::UIColor::blueColor());
    EXPECT_EQ(config->theme.integerValue(kVDSThemeMenuStyle), 3);
    EXPECT_EQ(config->theme.image(kVDSThemeHeaderButtonImage), button);
    EXPECT_EQ(config->theme.color(kVDSThemeHeaderTitleColor), pf::UIColor::redColor());
    EXPECT_EQ(config->theme.color(kVDSThemeHeaderButtonTitleColor), pf::UIColor::blueColor());
}

} // namespace
