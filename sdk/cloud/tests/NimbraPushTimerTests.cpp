/*
 * Checks the JSON bodies the push timer client builds and the HTTP traffic it sends to the timer
 * service. The first two tests call the builders directly, turn each body into one sorted line of
 * text and compare it with a table. The last test runs the shared instance against a local fake
 * server, with configuration and service domain in place before the first call. Its guarded calls
 * come first, so that a request count of zero proves they sent nothing; two real calls follow,
 * each awaited through the delegate.
 */
#include "codecs/json/JSONCodec.h"
#include "platform/foundation/Literals.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/testing/FakeHttpServer.h"
#include "platform/testing/RunLoopDriver.h"
#include "platform/testing/TempHome.h"
#include "sdk/cloud/core/Base64NSDataHelper.h"
#include "sdk/cloud/core/NimbraDomainManager.h"
#include "sdk/cloud/data/NimbraQuery.h"
#include "sdk/cloud/push/NimbraPushImpl.h"
#include "sdk/cloud/push/NimbraPushMessage.h"
#include "sdk/cloud/stats/ApiBehavior.h"
#include "sdk/cloud/stats/VUzudStatisticsManager.h"
#include "sdk/cloud/tests/CloudTestSupport.h"

#include <gtest/gtest.h>

namespace {

// JSON whose top level is not an object ends as null here. keys() accepts that, but callers that
// go straight on with "->" need a real object.
std::shared_ptr<pf::Dictionary> parse(const std::string& text) {
    return pf::as<pf::Dictionary>(JSONCodecDeserializing::objectFromJSONString(*pf::str(text)));
}

// The keys of an object, sorted, as "k=v;" with nested objects as their key lists.
std::string keys(const std::shared_ptr<pf::Dictionary>& object) {
    std::vector<std::string> entries;
    // A null object and an empty one both give empty text, so an expected "" does not tell the two
    // apart.
    for (const auto& key : object ? object->allKeys() : std::vector<pf::Id>{}) {
        auto value = object->objectForKey(pf::stringValue(key));
        // A nested dictionary shows as "{}" whatever it holds, so its contents need a check of
        // their own, as "params" and "aps" get below.
        entries.push_back(pf::stringValue(key) + "=" +
                          (pf::as<pf::Dictionary>(value) ? std::string("{}") : pf::stringValue(value)));
    }
    // Sorting makes the expected text independent of the order in which the dictionary hands out
    // its keys.
    std::sort(entries.begin(), entries.end());
    std::string text;
    for (const auto& e : entries) {
        text += e + ";";
    }
    return text;
}

std::shared_ptr<NimbraPushMessage> plain(const std::string& text) {
    auto message = std::make_shared<NimbraPushMessage>();
    message->setMessage(text);
    return message;
}

// Sets both the URL and the package name whatever the open type, so the table can prove that only
// the fields belonging to that open type reach the body.
std::shared_ptr<NimbraPushMessage> notification(long builder, long openType) {
    auto content = std::make_shared<NimbraPushMessageContent>();
    content->title = "T";
    content->description = "D";
    content->androidParams = std::make_shared<NimbraAndroidPuShMessageParams>();
    content->androidParams->notificationBuilderId = builder;
    content->androidParams->openType = openType;
    content->androidParams->url = "http://u";
    content->androidParams->pkgName = "p";
    auto message = std::make_shared<NimbraPushMessage>();
    message->setNotification(content);
    return message;
}

std::shared_ptr<NimbraTimeTrigger> trigger(std::optional<double> date, std::optional<std::string> crontab) {
    auto t = std::make_shared<NimbraTimeTrigger>();
    t->triggerDate = date;
    t->triggerCrontab = std::move(crontab);
    return t;
}

TEST(NimbraPushTimerBodyTest, BodiesAsATable) {
    pf::RunLoopDriver driver;
    NimbraPushAddress all;
    NimbraPushAddress user{NimbraPushAddress::Kind::User, std::string("u"), std::string("c"), std::nullopt};
    NimbraPushAddress tag{NimbraPushAddress::Kind::Tag, std::nullopt, std::nullopt, std::string("t")};
    struct Case {
        std::string name;
        std::string body;
        std::string top;    // keys of the body
        std::string params; // selected keys of the parameters
    };
    // Recipient keys are listed only when present, so a user or tag key that slips into the wrong
    // kind of push changes the text and fails the comparison.
    auto selected = [](const std::string& body) {
        auto params = parse(body)->dictionaryForKey("params");
        std::string text =
            "push_type=" + params->textForKey("push_type") + ";message_type=" + params->textForKey("message_type");
        for (const char* key : {"user_id", "channel_id", "tag"}) {
            if (params->objectForKey(key)) {
                text += std::string(";") + key + "=" + params->textForKey(key);
            }
        }
        return text;
    };
    // The address decides push_type (1 user, 2 tag, 3 every device) and the kind of message
    // decides message_type (0 plain, 1 notification). An empty trigger differs from no trigger: it
    // adds time=1 when every device is addressed, but nothing for a user. A trigger date counts
    // seconds from 2001 and is sent as whole seconds from 1970: 10.5 + 978307200 = 978307210.5,
    // sent as 978307210.
    const std::vector<Case> cases = {
        {"no trigger", NimbraPushImpl::createPushMessage(*plain("hi"), all, nullptr),
         "method=create;params={};type=push;", "push_type=3;message_type=0"},
        {"empty trigger, every device", NimbraPushImpl::createPushMessage(*plain("hi"), all, trigger({}, {})),
         "method=create;params={};time=1;type=push;", "push_type=3;message_type=0"},
        {"empty trigger, a user", NimbraPushImpl::createPushMessage(*plain("hi"), user, trigger({}, {})),
         "method=create;params={};type=push;", "push_type=1;message_type=0;user_id=u;channel_id=c"},
        {"both trigger keys",
         NimbraPushImpl::createPushMessage(*plain("hi"), all, trigger(10.5, std::string("0 8 * * *"))),
         "crontab=0 8 * * *;method=create;params={};time=978307210;type=push;", "push_type=3;message_type=0"},
        {"tag modify", NimbraPushImpl::createModifyMessage("tm", tag, nullptr, plain("x")),
         "method=modify;params={};timer_id=tm;type=push;", "push_type=2;message_type=0;tag=t"},
        {"notification", NimbraPushImpl::createPushMessage(*notification(0, 0), all, nullptr),
         "method=create;params={};type=push;", "push_type=3;message_type=1"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(keys(parse(c.body)), c.top) << c.name;
        EXPECT_EQ(selected(c.body), c.params) << c.name;
    }
    // Relies on the first case staying the plain "hi" message; a row inserted above it would break
    // this check.
    EXPECT_EQ(parse(cases[0].body)->dictionaryForKey("params")->textForKey("messages"),
              Base64NSDataHelper::base64EncodedString("hi"));
    EXPECT_EQ(keys(parse(NimbraPushImpl::createFetchMessage("id"))), "method=describe;timer_id=id;type=push;");
    EXPECT_EQ(keys(parse(NimbraPushImpl::createRemoveMessage("id"))), "method=remove;timer_id=id;type=push;");
}

TEST(NimbraPushTimerBodyTest, NotificationObjectsAsATable) {
    // A description without a title is not enough for a notification: the expected text has no
    // entries at all.
    auto noTitle = std::make_shared<NimbraPushMessageContent>();
    noTitle->description = "D";
    auto ios = std::make_shared<NimbraPushMessageContent>();
    ios->iOSParams = std::make_shared<NimbraiOSPuShMessageParams>();
    ios->iOSParams->alert = "A";
    // A badge of -1 is left out of "aps", which the last check of this test proves by finding
    // "alert" alone.
    ios->iOSParams->badge = -1;
    ios->custom_content->setObject(pf::str("v"), "k");
    // Builder 0 brings notification_basic_style along, builder 3 does not. Open type 0 adds no
    // opening fields, 1 adds the URL with net_support and userConfirm, and 2 adds the package
    // name.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {NimbraPushImpl::buildPushMessageContentParams(notification(0, 0)->messageContent()),
         "description=D;notification_basic_style=7;notification_builder_id=0;title=T;"},
        {NimbraPushImpl::buildPushMessageContentParams(notification(3, 0)->messageContent()),
         "description=D;notification_builder_id=3;title=T;"},
        {NimbraPushImpl::buildPushMessageContentParams(notification(3, 1)->messageContent()),
         "description=D;net_support=0;notification_builder_id=3;open_type=1;title=T;url=http://u;userConfirm=0;"},
        {NimbraPushImpl::buildPushMessageContentParams(notification(3, 2)->messageContent()),
         "description=D;notification_builder_id=3;open_type=2;pkg_name=p;title=T;"},
        {NimbraPushImpl::buildPushMessageContentParams(noTitle), ""},
        {NimbraPushImpl::buildPushMessageContentParams(ios), "aps={};custom_content={};"},
    };
    for (const auto& [json, expected] : cases) {
        EXPECT_EQ(keys(parse(json)), expected) << json;
    }
    EXPECT_EQ(keys(parse(NimbraPushImpl::buildPushMessageContentParams(ios))->dictionaryForKey("aps")), "alert=A;");
}

// Hands back the criteria it was built with, so a test can drive listMessage with a known query.
class CriteriaQuery : public NimbraQuery {
public:
    explicit CriteriaQuery(std::shared_ptr<pf::Object> criteria) : mCriteria(std::move(criteria)) {}
    std::shared_ptr<pf::Object> getQuery() const override { return mCriteria; }
    std::shared_ptr<pf::Object> mCriteria;
};

TEST(NimbraPushTimerServiceTest, RequestsGoToTheTimerAndGuardsOnlyLog) {
    pf::TempHome home;
    pf::RunLoopDriver driver;
    pf::UserDefaults::standard()->setString("trigger", VUzudStatisticsManager::kFirstTriggerKey);
    pf::FakeHttpServer server;
    // Both requests get the same reply, so differences between the recorded results come from the
    // client and not from the server.
    server.setDefaultHandler([](const pf::FakeHttpServer::Request&) {
        return pf::FakeHttpServer::Response::text(200, R"({"response_params":{"timer_id":"t9"}})");
    });
    // "Application:" and 60 characters make 72 bytes, or 96 in base64. That is past the 64 or 76
    // characters at which base64 text is often wrapped, and a line break would spoil the
    // authorization header.
    std::string longKey(60, 'k');
    cloudtest::TestBundle bundle(home, *pf::PropertyList::bytesWithPropertyList(
                                           pf::dict({{"API_KEY", pf::str(longKey)}, {"DEBUG", pf::boolean(true)}})));
    cloudtest::InfoKey domain(NimbraDomainManager::kNimbraDomainKey, server.url(""));
    cloudtest::LogCapture log;
    // Drops instances left by earlier tests, so the ones used here start under this test's bundle,
    // domain and defaults.
    NimbraPushImpl::resetSharedInstance();
    VUzudStatisticsManager::resetSharedInstance();
    struct Recorder : NimbraPushDelegate {
        // Flattens each answer to "method:error_code:timer_id"; an answer without a timer id ends
        // in a bare colon.
        void onMethod(const std::string& method, const std::shared_ptr<pf::Dictionary>& response) override {
            results.push_back(method + ":" + response->textForKey("error_code") + ":" +
                              response->textForKey("timer_id"));
        }
        std::vector<std::string> results;
    };
    auto delegate = std::make_shared<Recorder>();
    NimbraPushImpl::setDelegate(delegate);
    // Each call lacks something it needs: a message, a query, an id or the replacement's
    // parameters. None may reach the server.
    NimbraPushImpl::pushMessage(nullptr);
    NimbraPushImpl::pushMessageToTag(std::string("t"), nullptr);
    NimbraPushImpl::listMessage(nullptr);
    NimbraPushImpl::fetchMessage(std::string());
    NimbraPushImpl::replaceMessage(std::string("id"), {}, nullptr, nullptr);
    NimbraPushImpl::removeMessage(std::nullopt);
    // Work already queued on the main loop must run before the count is read, or a request still
    // waiting there would go unnoticed.
    driver.drainMain();
    EXPECT_EQ(server.requestCount(), 0u);
    // Four lines cover the six calls because calls with the same kind of gap share a text.
    for (const char* line : {"message is empty", "query is empty", "parameter is empty", "timer id is empty"}) {
        EXPECT_NE(log.all().find(line), std::string::npos) << line;
    }
    NimbraPushImpl::pushMessage(plain("hello"));
    // Waiting for the first answer before sending the next request fixes the order of both the
    // results and the server's request list, which are read by index below.
    ASSERT_TRUE(driver.runMainUntil([&] { return delegate->results.size() == 1; }));
    NimbraPushImpl::listMessage(std::make_shared<CriteriaQuery>(pf::dict()));
    ASSERT_TRUE(driver.runMainUntil([&] { return delegate->results.size() == 2; }));
    // The reply carries no error_code, yet the delegate sees 0. The timer id is passed on for the
    // push but not for the list, although the server sent it both times.
    EXPECT_EQ(delegate->results, (std::vector<std::string>{"push_msg:0:t9", "list_msg:0:"}));
    auto requests = server.requests();
    EXPECT_EQ(requests[0].path, "/timer");
    EXPECT_EQ(requests[0].headers.get("content-type"), "application/json");
    EXPECT_EQ(requests[0].headers.get("X-Nimbra-Agent"), "platform=ios");
    EXPECT_EQ(requests[0].headers.get("authorization"),
              "Basic " + Base64NSDataHelper::base64EncodedLine("Application:" + longKey));
    EXPECT_EQ(keys(parse(requests[1].body)), "method=list;type=push;");
    // Two requests went out and two actions are recorded, the first of them belonging to the push.
    auto actions = VUzudStatisticsManager::sharedInstance()->actions();
    ASSERT_EQ(actions.size(), 2u);
    EXPECT_EQ(actions[0]->actionName(), std::optional<std::string>("010705"));
    // Later tests must not inherit instances tied to this test's server and temporary home.
    NimbraPushImpl::resetSharedInstance();
    VUzudStatisticsManager::resetSharedInstance();
}

} // namespace
