/*
 * Drives the NimbraShare module from a listener's point of view, with fake components, a fake menu
 * and a fake HTTP server behind it. A test starts a share with listeners, takes the latest call
 * from the components or menus list, and plays an answer into its result callback; the batch share
 * gets its answer from the server instead. The checks then read three things: the events in heard,
 * whether the module still holds listeners, and the records kept by the statistics manager. The
 * module, the statistics manager and the keys are process-wide, so the fixture resets them around
 * each test.
 */
#include "platform/foundation/Array.h"
#include "platform/foundation/Dictionary.h"
#include "sdk/cloud/core/Nimbra.h"
#include "sdk/cloud/core/NimbraImpl.h"
#include "sdk/cloud/stats/ApiBehavior.h"
#include "sdk/cloud/stats/VUzudStatisticsManager.h"
#include "sdk/social/core/VDSocialError.h"
#include "sdk/social/module/NimbraAuthorization.h"
#include "sdk/social/module/NimbraShare.h"
#include "sdk/social/share/VDSocialShareQQ.h"
#include "sdk/social/share/VDSocialShareSDK_mbaas.h"
#include "sdk/social/share/VDSocialShareWX.h"
#include "sdk/social/tests/SocialLoginFakes.h"
#include "sdk/social/tests/SocialShareFakes.h"
#include "sdk/social/tests/SocialTestSupport.h"

#include <gtest/gtest.h>

namespace {

using pf::FakeHttpServer;

// What the module's listeners heard, in order.
struct Heard {
    // One string per listener call: "cancel", "single", "multi", or "failure" followed by code and
    // message, as in "failure -1 share failed".
    std::vector<std::string> events;
    // Written by the multi listener alone; clearing events does not clear it.
    pf::Id response;
};

class SocialShareModuleTest : public ::testing::Test, public socialtest::SocialFixture {
protected:
    // Keys are reset before initWithApiKey, so "module-key" is the key in force when the module is
    // first fetched. It comes back later as the client id in the statistics records.
    SocialShareModuleTest() {
        VUzudStatisticsManager::resetSharedInstance();
        pf::UserDefaults::standard()->setString("trigger", VUzudStatisticsManager::kFirstTriggerKey);
        nimbra::resetNimbraKeys();
        Nimbra::initWithApiKey(std::string("module-key"));
        NimbraShare::registerModuleClass();
        // No component is registered for "sms", and one test relies on that gap to get a platform
        // that nobody serves.
        for (const char* kind : {"thirdplatform", "weixin", "qq"}) {
            // The three fakes write into the same components list, so back() is the latest call
            // whichever kind served it.
            registered.add(std::string("VDSocialShareComponent_") + kind,
                           std::make_shared<socialtest::FakeShareComponentClass>(kind, true, components));
        }
        registered.add(VDSocialShareMenuClass::kListClassName,
                       std::make_shared<socialtest::FakeShareMenuClass>("list", menus));
        // The handler reads batchReply when a request comes in, under replyMutex; a test that
        // changes the reply has to take the same lock.
        server.route("POST", "/social/api/2.0/share_batch", [this](const FakeHttpServer::Request&) {
            std::lock_guard lock(replyMutex);
            return FakeHttpServer::Response::text(200, batchReply);
        });
        // Other paths, such as the activation statistic, get an empty JSON object with status 200.
        server.setDefaultHandler(
            [](const FakeHttpServer::Request&) { return FakeHttpServer::Response::text(200, "{}"); });
    }
    // The order matters: the server stops first so no new reply comes in, then the main queue is
    // drained while the fixture still exists, because the listeners capture this. The shared
    // objects are dropped after that, when no queued work needs them.
    ~SocialShareModuleTest() override {
        server.stop();
        driver.drainMain();
        NimbraShare::resetSharedInstance();
        pf::ClassRegistry::removeClass("NimbraShare");
        VUzudStatisticsManager::resetSharedInstance();
        nimbra::resetNimbraKeys();
        VDSocialShareWX::destroyWX();
        VDSocialShareQQ::destroyQQ();
    }
    // Fetches the shared module and sets its platforms again on each call, then drains the main
    // queue so that work queued by the creation is done before the test goes on. Returns null when
    // the registered class is not a NimbraShare.
    std::shared_ptr<NimbraShare> module() {
        auto made = std::dynamic_pointer_cast<NimbraShare>(Nimbra::getShare());
        if (made) {
            made->setSupportPlatforms(std::vector<std::string>{"sinaweibo", "qqweibo", "qqdenglu", "renren",
                                                               "weixin_session", "weixin_timeline", "qqfriend", "email",
                                                               "sms"});
        }
        driver.drainMain();
        return made;
    }
    NimbraShare::CancelListener onCancel() {
        return [this] { heard.events.push_back("cancel"); };
    }
    // Joins code and message into one string, so a single comparison checks both along with the
    // order of events.
    NimbraShare::FailureListener onFailure() {
        return [this](int code, const std::string& message) {
            heard.events.push_back("failure " + std::to_string(code) + " " + message);
        };
    }
    NimbraShare::SingleResultListener onSingle() {
        return [this] { heard.events.push_back("single"); };
    }
    // Keeps the payload as well, since the batch test looks inside it.
    NimbraShare::MultiResultListener onMulti() {
        return [this](const pf::Id& response) {
            heard.events.push_back("multi");
            heard.response = response;
        };
    }
    // Makes a new object per call, so a test may add images or a location without touching another
    // share. The url is the one expected at the end of the statistics texts.
    static std::shared_ptr<NimbraShareContent> content() {
        auto c = NimbraShareContent::create();
        c->url = "http://v.example/9";
        c->title = "title";
        c->description = "text";
        return c;
    }
    std::vector<std::shared_ptr<ApiBehavior>> records() { return VUzudStatisticsManager::sharedInstance()->actions(); }

    socialtest::Registered registered;
    // The list is shared with the fakes. An entry holds the converted content, the operation and
    // the result callback through which a test plays the component's answer.
    std::shared_ptr<std::vector<socialtest::ComponentCall>> components =
        std::make_shared<std::vector<socialtest::ComponentCall>>();
    std::shared_ptr<std::vector<socialtest::MenuOpened>> menus =
        std::make_shared<std::vector<socialtest::MenuOpened>>();
    std::mutex replyMutex;
    // Names renren alone as a success, so a batch to sinaweibo and renren is expected to give one
    // entry under "fail".
    std::string batchReply = R"({"success":"renren"})";
    Heard heard;
};

TEST_F(SocialShareModuleTest, RegisteredByNameAndRegistersTheShareSide) {
    auto first = module();
    ASSERT_TRUE(first);
    EXPECT_EQ(module(), first);
    EXPECT_EQ(first->share()->apiKey(), "module-key");
    auto config = VDSocialConfig::currentConfig();
    EXPECT_EQ(config->apiKey, "module-key");
    // Of the nine platforms set by module(), four come back in the login list; weixin_session,
    // weixin_timeline, qqfriend, email and sms are left out.
    EXPECT_EQ(config->platformList(kVDSAuthPlatform),
              (std::vector<std::string>{"sinaweibo", "qqweibo", "qqdenglu", "renren"}));
    ASSERT_TRUE(settle(1));
    EXPECT_EQ(server.requests().at(0).path, "/social/api/statistics/activate_widget");
    // The login module finds the facade by name and registers through it: both lists stand.
    VDSocialShareSDK_mbaas::registerClass();
    resetKit();
    NimbraAuthorization::registerModuleClass();
    ASSERT_TRUE(Nimbra::getAuthorization());
    EXPECT_EQ(VDSocialConfig::currentConfig()->platformList(kVDSSharePlatform), VDSocialConfig::fullSharePlatforms());
    // The fixture's destructor takes just NimbraShare out of the class registry, so the two
    // classes registered here are removed by the test itself.
    NimbraAuthorization::resetSharedInstance();
    pf::ClassRegistry::removeClass("NimbraAuthorization");
    pf::ClassRegistry::removeClass("VDSocialShareSDK_mbaas");
}

TEST_F(SocialShareModuleTest, GateRefusesAndReachesNothing) {
    auto m = module();
    ASSERT_TRUE(settle(1));
    // Taken after the activation request has arrived, so that request cannot be mistaken for share
    // traffic at the end.
    std::size_t traffic = server.requestCount();
    struct Case {
        const char* name;
        bool network, cancel, result;
    };
    // Each row takes away one condition and leaves the other two in place, so a refusal can be
    // traced to that condition.
    const std::vector<Case> cases = {
        {"no network", false, true, true},
        {"no cancel listener", true, false, true},
        {"no result listener", true, true, false},
    };
    for (const auto& c : cases) {
        // Flags of 0 stand for no network at all.
        reachability->setFlags(c.network ? pf::kReachabilityFlagsReachable : 0);
        heard.events.clear();
        m->shareWithPlatform(std::string("sinaweibo"), content(), 2, false, c.cancel ? onCancel() : nullptr,
                             onFailure(), c.result ? onSingle() : nullptr);
        m->shareToCommunitiesWithPlatforms(std::vector<std::string>{"renren"}, content(),
                                           c.cancel ? onCancel() : nullptr, onFailure(),
                                           c.result ? onMulti() : nullptr);
        // Two failures, one from the single share and one from the batch. They are compared
        // without draining the main queue, so the refusal has to arrive inside the call itself.
        EXPECT_EQ(heard.events, (std::vector<std::string>{"failure -1 share failed", "failure -1 share failed"}))
            << c.name;
    }
    reachability->setFlags(0);
    m->shareWithPlatform(std::string("sinaweibo"), content(), 2, false, onCancel(), nullptr, onSingle());
    driver.drainMain();
    // The list still holds the two failures of the last row. A count of 2 shows that the refused
    // call without a failure listener added nothing, although its cancel and result listeners were
    // there.
    EXPECT_EQ(heard.events.size(), 2u);
    EXPECT_FALSE(m->holdsListeners());
    EXPECT_TRUE(components->empty());
    EXPECT_EQ(server.requestCount(), traffic);
    EXPECT_TRUE(records().empty());
}

TEST_F(SocialShareModuleTest, EmptyPlatformKeepsTheListenersAndNeverAnswers) {
    auto m = module();
    // The listeners the gate asks for are present, so the call is not refused with "share failed"
    // as in the gate test. The empty name ends the share later and silently, which leaves the
    // listeners held.
    m->shareWithPlatform(std::string(""), content(), 2, false, onCancel(), onFailure(), onSingle());
    m->shareToCommunitiesWithPlatforms(std::vector<std::string>{}, content(), onCancel(), onFailure(), onMulti());
    driver.drainMain();
    EXPECT_TRUE(heard.events.empty());
    EXPECT_TRUE(m->holdsListeners());
    EXPECT_TRUE(components->empty());
    EXPECT_FALSE(m->share()->action());
    // A platform served by no component never answers either, and its record is not sent.
    m->shareWithPlatform(std::string("sms"), content(), 2, false, onCancel(), onFailure(), onSingle());
    EXPECT_TRUE(heard.events.empty());
    EXPECT_TRUE(m->holdsListeners());
    EXPECT_TRUE(records().empty());
}

TEST_F(SocialShareModuleTest, SingleShareContentAndAnswers) {
    auto m = module();
    // contentType and imageKind are expectations: content type 1 marks an image share and 0 a
    // plain one, and a null imageKind means that no image entry may be made.
    struct Case {
        const char* name;
        pf::Id image;
        bool toApp;
        int contentType;
        const char* imageKind;
    };
    auto picture = VDSocialUtility::imageWithImageSimple(nullptr, pf::CGSize{2, 2});
    // Type 1 needs both the app flag and a usable image. The data object has an image but no flag,
    // so it gives 0 with an entry; the number has the flag but is no image, so it gives 0 and no
    // entry.
    const std::vector<Case> cases = {
        {"to an app without an image", nullptr, true, 0, nullptr},
        {"to an app with a link", pf::str("http://img.example/a.jpg"), true, 1, "NSString"},
        {"a data object", pf::Data::create(std::string("GIF89a")), false, 0, "NSData"},
        {"a picture", std::const_pointer_cast<pf::UIImage>(picture), true, 1, "UIImage"},
        {"another kind", pf::num(3), true, 0, nullptr},
    };
    for (const auto& c : cases) {
        auto shared = content();
        shared->isShareImageToApp = c.toApp;
        shared->addImageWithThumbImageImageData(picture, c.image);
        shared->locationInfo = VDSocialLocation{30, 120, 5, 1};
        components->clear();
        m->shareWithPlatform(std::string("weixin_session"), shared, 2, true, onCancel(), onFailure(), onSingle());
        ASSERT_EQ(components->size(), 1u) << c.name;
        auto kit = components->back().content;
        EXPECT_EQ(kit->contentType(), c.contentType) << c.name;
        EXPECT_EQ(kit->url(), "http://v.example/9") << c.name;
        EXPECT_EQ(kit->description(), "text") << c.name;
        EXPECT_EQ(kit->location()->latitude, 30) << c.name;
        auto entry = kit->lastImageEntry();
        ASSERT_EQ(entry != nullptr, c.imageKind != nullptr) << c.name;
        if (entry) {
            EXPECT_STREQ(entry->objectForKey("source_image")->className(), c.imageKind) << c.name;
            // Compares pointers: the thumbnail has to be the same picture object, not a copy.
            EXPECT_EQ(entry->objectForKey("thumb_image"), std::const_pointer_cast<pf::UIImage>(picture)) << c.name;
        }
    }
    // Each answer reaches one listener and clears all four; only a success is recorded.
    heard.events.clear();
    // Answers the last share of the loop, which is still open. The first argument selects the
    // listener: 2 is cancel, 1 is failure with the error's code and message, 0 is success.
    components->back().result(2, std::string("weixin_session"), nullptr, nullptr);
    EXPECT_EQ(heard.events, std::vector<std::string>{"cancel"});
    EXPECT_FALSE(m->holdsListeners());
    EXPECT_TRUE(records().empty());
    m->shareWithPlatform(std::string("weixin_session"), content(), 2, true, onCancel(), onFailure(), onSingle());
    components->back().result(1, std::string("weixin_session"), nullptr,
                              VDSocialError::errorWithErrorCode(1005, std::string("微信分享发生错误")));
    EXPECT_EQ(heard.events.back(), "failure 1005 微信分享发生错误");
    EXPECT_FALSE(m->holdsListeners());
    EXPECT_TRUE(records().empty());
    m->shareWithPlatform(std::string("weixin_session"), content(), 2, true, onCancel(), onFailure(), onSingle());
    components->back().result(0, std::string("weixin_session"), nullptr, nullptr);
    EXPECT_EQ(heard.events.back(), "single");
    EXPECT_FALSE(m->holdsListeners());
    // Seven shares were started, five in the loop and two after it, and one of them succeeded,
    // hence one record.
    ASSERT_EQ(records().size(), 1u);
    EXPECT_EQ(records()[0]->actionName(), "010901");
    EXPECT_EQ(records()[0]->requestParam(),
              "single share request with platform weixin_session, client id module-key, url:http://v.example/9");
    EXPECT_EQ(records()[0]->responseParam(),
              "single share response with platform weixin_session, client id module-key, url:http://v.example/9");
}

TEST_F(SocialShareModuleTest, BatchShareIsRecordedWithTheRequestedKeys) {
    auto m = module();
    // Both platforms of the batch get a stored session first; qqdenglu gets none, and the share to
    // it at the end is refused.
    storeSession("sinaweibo", "ks", "ss");
    storeSession("renren", "kr", "sr");
    auto shared = content();
    shared->addImageWithThumbImageImageData(VDSocialUtility::imageWithImageSimple(nullptr, pf::CGSize{2, 2}),
                                            pf::str("http://img.example/p.jpg"));
    m->shareToCommunitiesWithPlatforms(std::vector<std::string>{"sinaweibo", "renren"}, shared, onCancel(), onFailure(),
                                       onMulti());
    // The reply comes over HTTP, so the main loop has to run until a listener is called.
    ASSERT_TRUE(driver.runMainUntil([&] { return !heard.events.empty(); }));
    EXPECT_EQ(heard.events, std::vector<std::string>{"multi"});
    auto response = pf::as<pf::Dictionary>(heard.response);
    ASSERT_TRUE(response);
    EXPECT_EQ(pf::as<pf::Array>(response->objectForKey("fail"))->count(), 1u);
    auto request = server.requests().back();
    EXPECT_EQ(request.path, "/social/api/2.0/share_batch");
    EXPECT_EQ(checker.check(socialtest::formPairs(request.body)).values["pic_url"], "http://img.example/p.jpg");
    // The record names the platforms that were asked for, joined by a blank, although the reply
    // lists renren alone as a success.
    ASSERT_EQ(records().size(), 1u);
    EXPECT_EQ(records()[0]->actionName(), "010902");
    EXPECT_EQ(records()[0]->requestParam(),
              "multi share request with platform sinaweibo renren, client id module-key, url:http://v.example/9");
    EXPECT_EQ(records()[0]->responseParam(),
              "multi share response with platform sinaweibo renren, client id module-key, url:http://v.example/9");
    EXPECT_FALSE(m->holdsListeners());

    // A refusal of the facade is a failure with the kit's code, and nothing is recorded.
    m->shareToCommunitiesWithPlatforms(std::vector<std::string>{"qqdenglu"}, content(), onCancel(), onFailure(),
                                       onMulti());
    EXPECT_EQ(heard.events.back(), "failure 1002 组件不支持shareTypes中的平台标识");
    EXPECT_EQ(records().size(), 1u);
}

TEST_F(SocialShareModuleTest, MenuAndEditViewRoads) {
    auto m = module();
    // The platforms given here are the menu's entries, in the same order.
    m->showShareMenuWithShareContent(content(), std::vector<std::string>{"sms", "email"}, 2, false, nullptr, onCancel(),
                                     onFailure(), onMulti());
    ASSERT_EQ(menus->size(), 1u);
    EXPECT_EQ(menus->back().entries, (std::vector<std::string>{"sms", "email"}));
    // The user's choice reaches the module with the answer. That is why "email" stands in the
    // response text below while the request text names no platform.
    menus->back().result(0, std::string("email"), pf::dict({{"k", pf::str("v")}}), nullptr);
    EXPECT_EQ(heard.events, std::vector<std::string>{"multi"});
    m->showEditViewWithPlatform(std::string("renren"), content(), 2, false, onCancel(), onFailure(), onMulti());
    // The edit view goes through the same component list as a direct share and is told apart by
    // its operation.
    ASSERT_EQ(components->back().operation, "edit");
    components->back().result(0, std::string("renren"), nullptr, nullptr);
    // Records stand in the order of the answers: the menu's first, then the edit view's.
    ASSERT_EQ(records().size(), 2u);
    EXPECT_EQ(records()[0]->actionName(), "010903");
    EXPECT_EQ(records()[0]->requestParam(),
              "show share menu request with client id module-key, url:http://v.example/9");
    EXPECT_EQ(records()[0]->responseParam(),
              "show share menu response with platform email, client id module-key, url:http://v.example/9");
    EXPECT_EQ(records()[1]->actionName(), "010904");
    EXPECT_EQ(records()[1]->responseParam(),
              "show edit view response with platform renren, client id module-key, url:http://v.example/9");
}

} // namespace
