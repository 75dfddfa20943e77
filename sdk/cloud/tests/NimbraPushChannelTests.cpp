/*
 * Drives the push client against a local HTTP server and checks both ends of an exchange: the form
 * that reaches the server and the result handed to the delegate. In the fixture, the server
 * handler runs each request body through a Python script, keeps the JSON text it prints and
 * answers with the current reply, while the delegate collects results and answered() turns the
 * main loop until enough have come in. The client keeps its state in shared instances, so these
 * are reset around the tests, and a reply has to be set before the call it should answer. Some
 * tests skip the network and call the reply parser or the bind limit directly, and the last one
 * repeats a bind over TLS with servers of its own.
 */
#include "codecs/json/JSONCodec.h"
#include "platform/device/DeviceProfile.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Literals.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/HTTPReadStream.h"
#include "platform/testing/CertificateAuthority.h"
#include "platform/testing/FakeHttpServer.h"
#include "platform/testing/RunLoopDriver.h"
#include "platform/testing/TempHome.h"
#include "sdk/cloud/push/NimbraPush.h"
#include "sdk/cloud/push/NimbraPushImpl.h"
#include "sdk/cloud/push/NimbraPushUtility.h"
#include "sdk/cloud/stats/ApiBehavior.h"
#include "sdk/cloud/stats/VUzudStatisticsManager.h"
#include "sdk/cloud/tests/CloudTestSupport.h"

#include <gtest/gtest.h>

namespace {

// Keeps results in order of arrival, so a test can name the nth answer by index and prove that a
// call gave none by what stands in its place.
class RecordingDelegate : public NimbraPushDelegate {
public:
    void onMethod(const std::string& method, const std::shared_ptr<pf::Dictionary>& response) override {
        results.emplace_back(method, response);
    }
    std::vector<std::pair<std::string, std::shared_ptr<pf::Dictionary>>> results;
};

// Members are built before SetUp() runs, so the home directory, the server and the bundle that
// names the server's URL are in place when the client is set up.
class NimbraPushChannelTest : public ::testing::Test {
protected:
    void SetUp() override {
        pf::DeviceProfile profile = pf::DeviceProfile::fromInfo();
        // The apostrophe, the blanks and the ampersand have to survive form encoding: a raw &
        // would end the field early. The bind test expects this name back unchanged in two fields.
        profile.name = "Bob's iPhone & iPad";
        pf::DeviceProfile::setCurrent(profile);
        pf::UserDefaults::standard()->setString("trigger", VUzudStatisticsManager::kFirstTriggerKey);
        VUzudStatisticsManager::resetSharedInstance();
        // Both singletons are dropped before setupChannel() and setDelegate(), because the
        // delegate set here would be lost if the instance were reset after it.
        NimbraPushImpl::resetSharedInstance();
        NimbraPushImpl::setupChannel();
        NimbraPushImpl::setDelegate(delegate);
        // The lock covers forms and reply, which the test body also reaches through form() and
        // setReply(). A form is stored before its response is returned, so by the time a result
        // built from that response is delivered, the matching form can be read.
        server.setDefaultHandler([this](const pf::FakeHttpServer::Request& request) {
            std::lock_guard lock(mutex);
            // A body for which the script gives no value is kept as "(refused)". That is not JSON,
            // so form() yields no dictionary and the assertions that stream forms[0] show the
            // reason.
            forms.push_back(cloudtest::runPython("push_service.py", request.body).value_or("(refused)"));
            return pf::FakeHttpServer::Response::text(200, reply);
        });
    }
    // The module goes first, then the channel client it works through, then the statistics, so no
    // instance made for this test's home and server reaches the next test.
    void TearDown() override {
        NimbraPush::resetSharedInstance();
        NimbraPushImpl::resetSharedInstance();
        VUzudStatisticsManager::resetSharedInstance();
        pf::DeviceProfile::resetCurrent();
    }
    // Null means either that no request with this index has arrived or that its text is not a JSON
    // object; callers assert on the pointer before reading fields.
    std::shared_ptr<pf::Dictionary> form(std::size_t index) {
        std::lock_guard lock(mutex);
        return index < forms.size()
                   ? pf::as<pf::Dictionary>(JSONCodecDeserializing::objectFromJSONString(*pf::str(forms[index])))
                   : nullptr;
    }
    // The count runs from the start of the test, not from the last call: after a bind has been
    // answered, the next operation has to wait for 2.
    bool answered(std::size_t count) {
        return driver.runMainUntil([&] { return delegate->results.size() >= count; }, 0);
    }
    // Affects only requests handled after it, and stays in force for later ones until it is
    // replaced.
    void setReply(std::string text) {
        std::lock_guard lock(mutex);
        reply = std::move(text);
    }

    pf::TempHome home;
    pf::RunLoopDriver driver;
    pf::FakeHttpServer server;
    // Has to come after home and server, since members are initialized in declaration order and
    // the property list contains server.url(""). The API_KEY given here is the value expected in
    // the apikey field of the forms.
    cloudtest::TestBundle bundle{
        home, *pf::PropertyList::bytesWithPropertyList(pf::dict({{"API_KEY", pf::str("push-key")},
                                                                 {"DEBUG", pf::boolean(false)},
                                                                 {"VUZUD_HOST", pf::str(server.url(""))}}))};
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
    std::mutex mutex;
    std::vector<std::string> forms;
    std::string reply = "{}";
};

TEST_F(NimbraPushChannelTest, BindWaitsForTheTokenThenBindsAndStoresTheChannel) {
    NimbraPushImpl::bindChannel();
    // Draining the loop gives a premature request the chance to show up; without it a count of
    // zero would prove little.
    driver.drainMain();
    EXPECT_EQ(server.requestCount(), 0u);
    setReply(R"({"request_id":7,"response_params":{"appid":"a1","user_id":"u1","channel_id":"ch1"}})");
    // Registering the token releases the waiting bind. The two raw bytes 0A FF become the text
    // "0aff": two lowercase digits for each byte, with the leading zero kept.
    NimbraPushImpl::registerDeviceToken(std::string("\x0A\xFF", 2));
    ASSERT_TRUE(answered(1));
    auto request = server.requests().at(0);
    // Before a channel is known the last path segment is the word "channel"; the tag request
    // further down uses the stored id and goes to /rest/2.0/channel/ch1.
    EXPECT_EQ(request.path, "/rest/2.0/channel/channel");
    EXPECT_EQ(request.headers.get("content-type"), "application/x-www-form-urlencoded");
    auto fields = form(0);
    ASSERT_TRUE(fields) << forms[0];
    EXPECT_EQ(fields->textForKey("method"), "bind");
    EXPECT_EQ(fields->textForKey("device_token"), "0aff");
    EXPECT_EQ(fields->textForKey("device_name"), "Bob's iPhone & iPad");
    EXPECT_EQ(fields->textForKey("bind_name"), "Bob's iPhone & iPad");
    EXPECT_EQ(fields->textForKey("apikey"), "push-key");
    EXPECT_EQ(fields->textForKey("device_type"), "4");
    EXPECT_EQ(fields->textForKey("is_product"), "1");
    EXPECT_EQ(NimbraPushUtility::configString("device_token"), std::optional<std::string>("0aff"));
    auto result = delegate->results[0].second;
    EXPECT_EQ(delegate->results[0].first, "bind");
    // The reply has no error_code of its own; a reply with response_params counts as success and
    // is reported as "0".
    EXPECT_EQ(result->textForKey("error_code"), "0");
    EXPECT_EQ(result->textForKey("channel_id"), "ch1");
    EXPECT_EQ(NimbraPushImpl::getChannelId(), std::optional<std::string>("ch1"));
    EXPECT_EQ(NimbraPushImpl::getUserId(), std::optional<std::string>("u1"));
    EXPECT_EQ(NimbraPushImpl::getAppId(), std::optional<std::string>("a1"));

    // Tags go to the channel; a stored access token replaces the key.
    NimbraPushImpl::setAccessToken(std::string("tok+en=&x"));
    // An empty response_params is enough for success, and this reply also serves the unbind below.
    setReply(R"({"response_params":{}})");
    NimbraPushImpl::setTags({"a", "b"});
    ASSERT_TRUE(answered(2));
    EXPECT_EQ(server.requests().at(1).path, "/rest/2.0/channel/ch1");
    fields = form(1);
    ASSERT_TRUE(fields);
    EXPECT_EQ(fields->textForKey("method"), "settags");
    EXPECT_EQ(fields->textForKey("tags"), R"(["a","b"])");
    // The token holds +, = and & on purpose: unencoded, the + would decode to a blank and the &
    // would begin a new field.
    EXPECT_EQ(fields->textForKey("access_token"), "tok+en=&x");
    EXPECT_FALSE(fields->objectForKey("apikey"));
    // An empty tag list must produce neither a request nor a result. The third result being
    // "unbind", and the three records below, show that nothing came between.
    NimbraPushImpl::setTags({});
    NimbraPushImpl::unbindChannel();
    ASSERT_TRUE(answered(3));
    EXPECT_EQ(delegate->results[2].first, "unbind");
    // A successful unbind also clears the stored ids, so a later operation can't address the old
    // channel.
    EXPECT_FALSE(NimbraPushImpl::getChannelId());
    EXPECT_FALSE(NimbraPushImpl::getAppId());
    // Every finished exchange left one record.
    auto actions = VUzudStatisticsManager::sharedInstance()->actions();
    ASSERT_EQ(actions.size(), 3u);
    EXPECT_EQ(actions[0]->actionName(), std::optional<std::string>("010701"));
    EXPECT_NE(actions[0]->responseParam().value_or("").find(R"("channel_id":"ch1")"), std::string::npos);
}

TEST_F(NimbraPushChannelTest, BindWithAStoredAccessTokenSendsItInPlaceOfTheKey) {
    NimbraPushImpl::setAccessToken(std::string("tok+en=&x"));
    NimbraPushImpl::bindChannel();
    NimbraPushImpl::registerDeviceToken(std::string("\x0A\xFF", 2));
    ASSERT_TRUE(answered(1));
    auto request = server.requests().at(0);
    EXPECT_EQ(request.path, "/rest/2.0/channel/channel");
    // The raw body is searched as well as the decoded form. With & in front and = behind, the
    // pattern matches a whole field name and not a part of another name or value.
    EXPECT_NE(request.body.find("&access_token="), std::string::npos) << request.body;
    EXPECT_EQ(request.body.find("&apikey="), std::string::npos) << request.body;
    auto fields = form(0);
    ASSERT_TRUE(fields) << forms[0];
    EXPECT_EQ(fields->textForKey("method"), "bind");
    EXPECT_EQ(fields->textForKey("access_token"), "tok+en=&x");
    EXPECT_FALSE(fields->objectForKey("apikey"));
}

TEST_F(NimbraPushChannelTest, OneTagGoesAsAOneElementListAndNotificationsSendNothing) {
    // Neither a filled notification nor a null one may cause traffic or a delegate call; the loop
    // is drained first so that a queued request would be counted.
    NimbraPushImpl::handleNotification(pf::dict({{"aps", pf::dict({{"alert", pf::str("hi")}})}}));
    NimbraPushImpl::handleNotification(nullptr);
    driver.drainMain();
    EXPECT_EQ(server.requestCount(), 0u);
    EXPECT_TRUE(delegate->results.empty());

    setReply(R"({"request_id":"r1","response_params":{"success_amount":1}})");
    // The two names differ: method is what the delegate hears ("set_tag"), formMethod is what the
    // server receives ("settags"). A single tag travels as a list of one. The last row shows that
    // this layer sends even an empty tag; the check that refuses it sits in the module class,
    // tested further down.
    struct Case {
        std::function<void()> call;
        const char* method;
        const char* formMethod;
        const char* tags;
    } cases[] = {
        {[] { NimbraPushImpl::setTag("solo"); }, "set_tag", "settags", R"(["solo"])"},
        {[] { NimbraPushImpl::delTag("x y,\"z"); }, "del_tag", "deltags", R"(["x y,"z"])"},
        {[] { NimbraPushImpl::setTag(""); }, "set_tag", "settags", R"([""])"},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        cases[i].call();
        // Each round adds exactly one request and one result, so i indexes both lists, and the
        // wait has to be for i + 1 results.
        ASSERT_TRUE(answered(i + 1)) << i;
        auto fields = form(i);
        ASSERT_TRUE(fields) << i;
        EXPECT_EQ(fields->textForKey("method"), cases[i].formMethod);
        EXPECT_EQ(fields->textForKey("tags"), cases[i].tags);
        EXPECT_EQ(delegate->results[i].first, cases[i].method);
        EXPECT_EQ(delegate->results[i].second->textForKey("request_id"), "r1");
        EXPECT_EQ(delegate->results[i].second->textForKey("error_code"), "0");
    }
    EXPECT_EQ(server.requestCount(), 3u);
}

TEST_F(NimbraPushChannelTest, ModuleForwardsTheChannelOperations) {
    auto push = NimbraPush::newInstanceWithApiKey(std::string("k"));
    const std::string config = pf::Paths::documentsDirectory() + "/VUzudConfig.plist";
    // The fixture's setup has already run, so the file is removed to make sure that the module's
    // own setupChannel() is what creates it. With the file gone, the channel id has to read as
    // absent.
    ASSERT_TRUE(pf::FileUtil::remove(config));
    EXPECT_FALSE(NimbraPush::getChannelId());
    NimbraPush::setupChannel();
    ASSERT_TRUE(pf::FileUtil::exists(config));

    NimbraPush::setAccessToken(std::string("tok"));
    EXPECT_EQ(NimbraPushUtility::configString("access_token"), std::optional<std::string>("tok"));
    // Passing no value erases the stored token. The bind below relies on it: a leftover token
    // would be sent in place of the apikey that is checked there.
    NimbraPush::setAccessToken(std::nullopt);
    EXPECT_FALSE(NimbraPushUtility::configString("access_token"));
    NimbraPush::handleNotification(pf::dict({{"aps", pf::dict()}}));

    // A bind waiting for its token goes out when the module registers it.
    std::string bound;
    // The answer goes to the module's callback, so this test waits for bound to fill instead of
    // using answered(). The pieces arrive as app, user, channel, giving "a1/u1/ch1".
    push->bindChannel([&](const std::string& app, const std::string& user,
                          const std::string& channel) { bound = app + "/" + user + "/" + channel; },
                      nullptr);
    EXPECT_EQ(server.requestCount(), 0u);
    setReply(R"({"request_id":7,"response_params":{"appid":"a1","user_id":"u1","channel_id":"ch1"}})");
    NimbraPush::registerDeviceToken(std::string("\x0A\xFF", 2));
    ASSERT_TRUE(driver.runMainUntil([&] { return !bound.empty(); }, 0));
    EXPECT_EQ(bound, "a1/u1/ch1");
    EXPECT_EQ(NimbraPushUtility::configString("device_token"), std::optional<std::string>("0aff"));
    auto fields = form(0);
    ASSERT_TRUE(fields);
    EXPECT_EQ(fields->textForKey("device_token"), "0aff");
    // The key comes from the bundle's API_KEY; the "k" handed to the module does not appear in the
    // channel's form.
    EXPECT_EQ(fields->textForKey("apikey"), "push-key");
    EXPECT_EQ(NimbraPush::getAppId(), std::optional<std::string>("a1"));
    EXPECT_EQ(NimbraPush::getUserId(), std::optional<std::string>("u1"));
    EXPECT_EQ(NimbraPush::getChannelId(), std::optional<std::string>("ch1"));
    // One request in the whole test: setting up, changing the access token and handling a
    // notification sent nothing.
    EXPECT_EQ(server.requestCount(), 1u);
}

TEST_F(NimbraPushChannelTest, ModuleSingleTagOperationsCheckTheTagThenSendIt) {
    auto push = NimbraPush::newInstanceWithApiKey(std::string("k"));
    setReply(R"({"response_params":{"success_amount":1,"details":[{"tag":"solo","result":1}]}})");
    std::vector<std::string> outcomes;
    // Writes a success as the count and the single tag, such as "1 solo"; any other number of tags
    // shows up as "?" and fails the comparison.
    auto onTags = [&](long count, const std::vector<std::string>& tags) {
        outcomes.push_back(std::to_string(count) + (tags.size() == 1 ? " " + tags[0] : " ?"));
    };
    auto onFailure = [&](const std::string& method, int code, const std::string& message) {
        outcomes.push_back(method + " " + std::to_string(code) + " " + message);
    };
    // An empty and a missing tag are both refused on the spot with code -1, before anything is
    // sent.
    push->setTag(std::string(), onTags, onFailure);
    push->delTag(std::nullopt, onTags, onFailure);
    EXPECT_EQ(server.requestCount(), 0u);
    push->setTag(std::string("solo"), onTags, onFailure);
    // Three outcomes are the two refusals plus the first real answer. Waiting here before delTag()
    // fixes the order of the last two entries.
    ASSERT_TRUE(driver.runMainUntil([&] { return outcomes.size() == 3; }, 0));
    push->delTag(std::string("solo"), onTags, onFailure);
    ASSERT_TRUE(driver.runMainUntil([&] { return outcomes.size() == 4; }, 0));
    EXPECT_EQ(outcomes, (std::vector<std::string>{"set_tag -1 parameter error", "del_tag -1 parameter error", "1 solo",
                                                  "1 solo"}));
    // The refused calls left no form behind, so the set request has index 0 and the delete request
    // index 1.
    for (auto [i, method] : {std::pair{0, "settags"}, std::pair{1, "deltags"}}) {
        auto fields = form(static_cast<std::size_t>(i));
        ASSERT_TRUE(fields) << i;
        EXPECT_EQ(fields->textForKey("method"), method);
        EXPECT_EQ(fields->textForKey("tags"), R"(["solo"])");
    }
}

TEST_F(NimbraPushChannelTest, RepliesAsATable) {
    struct Case {
        std::string method;
        std::string reply;
        int code;
        std::string expected; // keys=values in order
    };
    // Text that doesn't parse gives "Network response is null" whatever the code is, while parsed
    // JSON with code -1 gives the other message. An error code in the reply is passed on. A bind
    // without user_id stops after app_id, so its channel_id is missing from the result too. A bind
    // shows an absent request_id as empty, push_msg and remove_msg leave it out, and
    // response_params that is not an object is ignored.
    const std::vector<Case> cases = {
        {"bind", "<html>", 0, "error_code=10002,error_msg=Network response is null,"},
        {"set_tag", "", -1, "error_code=10002,error_msg=Network response is null,"},
        {"unbind", "{}", -1, "error_code=10002,error_msg=Network invalible,"},
        {"del_tag", R"({"request_id":"r","error_code":30600,"error_msg":"bad"})", 0,
         "request_id=r,error_code=30600,error_msg=bad,"},
        {"bind", R"({"response_params":{"appid":"a","channel_id":"c"}})", 0, "request_id=,error_code=0,app_id=a,"},
        {"push_msg", R"({"response_params":{"timer_id":"t"}})", 0, "error_code=0,timer_id=t,"},
        {"remove_msg", R"({"response_params":{}})", 0, "error_code=0,"},
        {"set_tag", R"({"request_id":"r","response_params":"odd"})", 0, "request_id=r,error_code=0,"},
    };
    for (const auto& c : cases) {
        auto result = NimbraPushImpl::resultFor(c.method, c.reply, c.code);
        std::string text;
        // The pairs are joined in the dictionary's own order, so the table fixes the order of the
        // keys as well as their values.
        for (const auto& [key, value] : result->keyObjectPairs()) {
            text += pf::stringValue(key) + "=" + pf::stringValue(value) + ",";
        }
        EXPECT_EQ(text, c.expected) << c.method << " " << c.reply;
    }
}

TEST_F(NimbraPushChannelTest, NonJsonReplyGivesNullResponse) {
    setReply("not json");
    // Here the token is registered first, so the bind has nothing to wait for. The HTTP status is
    // still 200; only the unreadable body makes the result an error.
    NimbraPushImpl::registerDeviceToken("\x01");
    NimbraPushImpl::bindChannel();
    ASSERT_TRUE(answered(1));
    EXPECT_EQ(delegate->results[0].second->textForKey("error_code"), "10002");
    EXPECT_EQ(delegate->results[0].second->textForKey("error_msg"), "Network response is null");
}

TEST_F(NimbraPushChannelTest, FourthBindWithinSixtySecondsIsTooOften) {
    // Asking counts as an attempt. The calls fall at 0, 20, 40 and 60 seconds, and the fourth is
    // refused, so an attempt exactly sixty seconds old still counts. At 121 seconds the latest of
    // them is 61 seconds old and binding is allowed again.
    EXPECT_FALSE(NimbraPushImpl::bindTooOften());
    driver.advance(20);
    EXPECT_FALSE(NimbraPushImpl::bindTooOften());
    driver.advance(20);
    EXPECT_FALSE(NimbraPushImpl::bindTooOften());
    driver.advance(20);
    EXPECT_TRUE(NimbraPushImpl::bindTooOften());
    driver.advance(61);
    EXPECT_FALSE(NimbraPushImpl::bindTooOften());
    // Refused binds answer the delegate with "22".
    NimbraPushImpl::bindTooOften();
    NimbraPushImpl::bindTooOften();
    // The fourth attempt at the same moment, after the one that was allowed and the two just
    // above. The delegate is told without the loop turning, and the single result shows that
    // bindTooOften() alone reports nothing to it.
    EXPECT_FALSE(NimbraPushImpl::sharedInstance()->isNeedSendBind("x"));
    ASSERT_EQ(delegate->results.size(), 1u);
    EXPECT_EQ(delegate->results[0].second->textForKey("error_code"), "22");
    EXPECT_EQ(delegate->results[0].second->textForKey("error_msg"), "Bind too frequence");
}

} // namespace

namespace {

// The push service over TLS: a server of a trusted authority answers; a self-signed one is refused ("10002").
TEST(NimbraPushTlsTest, OnlyVerifiedServersAreTalkedTo) {
    pf::TempHome home;
    pf::RunLoopDriver driver;
    pf::UserDefaults::standard()->setString("trigger", VUzudStatisticsManager::kFirstTriggerKey);
    auto ca = pf::CertificateAuthority::create("Push Test Root");
    ASSERT_TRUE(ca);
    // Makes certificates issued by this authority acceptable to the HTTP client; taken back at the
    // end so that later tests don't inherit it.
    pf::HTTPReadStream::addTrustedRootCertificate(ca->certificatePem());
    for (bool trusted : {true, false}) {
        // Both certificates name the same address, so the only difference between the passes is
        // who signed them.
        auto identity = trusted ? ca->issue("127.0.0.1", {}, {"127.0.0.1"})
                                : pf::CertificateAuthority::selfSigned("127.0.0.1", {}, {"127.0.0.1"});
        pf::FakeHttpServer::Options options;
        options.tls = true;
        options.certificatePem = identity.certificatePem;
        options.privateKeyPem = identity.privateKeyPem;
        pf::FakeHttpServer server(options);
        server.setDefaultHandler([](const pf::FakeHttpServer::Request&) {
            return pf::FakeHttpServer::Response::text(200, R"({"response_params":{"channel_id":"c"}})");
        });
        pf::TempHome scoped;
        // Each pass starts its own server, so the bundle that carries the URL is rebuilt, and the
        // shared instances are reset after that to begin from the new settings.
        cloudtest::TestBundle bundle(
            scoped, *pf::PropertyList::bytesWithPropertyList(
                        pf::dict({{"API_KEY", pf::str("k")}, {"VUZUD_HOST", pf::str(server.url(""))}})));
        VUzudStatisticsManager::resetSharedInstance();
        NimbraPushImpl::resetSharedInstance();
        NimbraPushImpl::setupChannel();
        auto delegate = std::make_shared<RecordingDelegate>();
        NimbraPushImpl::setDelegate(delegate);
        NimbraPushImpl::registerDeviceToken("\x01\x02");
        NimbraPushImpl::bindChannel();
        // A refused connection also ends in a result, so this wait finishes in both passes.
        ASSERT_TRUE(driver.runMainUntil([&] { return !delegate->results.empty(); }));
        EXPECT_EQ(delegate->results[0].second->textForKey("error_code"), trusted ? "0" : "10002") << trusted;
        // With the self-signed certificate the connection fails during the handshake, so the
        // server never sees a request.
        EXPECT_EQ(server.requestCount(), trusted ? 1u : 0u);
        // Done inside the loop, while this pass's server, home and bundle still exist.
        NimbraPushImpl::resetSharedInstance();
        VUzudStatisticsManager::resetSharedInstance();
    }
    pf::HTTPReadStream::removeTrustedRootCertificates();
}

} // namespace
