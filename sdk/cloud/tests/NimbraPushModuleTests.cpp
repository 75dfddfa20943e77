/*
 * Tests the push module's own layer: the argument checks made before a request, and the turning of
 * named answers into typed callbacks. The fixture points both services at a port where nothing
 * listens, so a call that passes its check fails later, once the main loop runs, while a refused
 * call reports at once. Answers are therefore fed in by calling onMethod() directly, after the
 * matching operation has registered its callbacks. Failures of either kind end up in one list,
 * which the tests compare as text.
 */
#include "platform/foundation/Literals.h"
#include "platform/testing/FakeHttpServer.h"
#include "platform/testing/RunLoopDriver.h"
#include "platform/testing/TempHome.h"
#include "sdk/cloud/core/Nimbra.h"
#include "sdk/cloud/core/NimbraDomainManager.h"
#include "sdk/cloud/data/NimbraQuery.h"
#include "sdk/cloud/push/NimbraPush.h"
#include "sdk/cloud/tests/CloudTestSupport.h"

#include <gtest/gtest.h>

namespace {

class NimbraPushModuleTest : public ::testing::Test {
protected:
    // The old instances have to go before the new module is made, so that push is the shared
    // module and the channel client has it as delegate.
    void SetUp() override {
        NimbraPush::resetSharedInstance();
        NimbraPushImpl::resetSharedInstance();
        push = NimbraPush::newInstanceWithApiKey(std::string("k"));
    }
    void TearDown() override {
        NimbraPushImpl::resetSharedInstance();
        NimbraPush::resetSharedInstance();
    }
    // Turns a failure into one line, for example "set_tag -1 parameter error". The callback holds
    // a pointer to the fixture, so it must not be called after the test object is gone.
    NimbraPush::Failure failure() {
        return [this](const std::string& method, int code, const std::string& message) {
            failures.push_back(method + " " + std::to_string(code) + " " + message);
        };
    }
    // Requests the checks let through fail at once: both services are a closed port on loopback.
    static std::string closedAddress() {
        // The server only serves to find a port: it is destroyed on return, which leaves the port
        // closed.
        pf::FakeHttpServer gone;
        return "127.0.0.1:" + std::to_string(gone.port());
    }
    // Counts all failures in the list, including refusals and errors fed in by hand, so the number
    // to wait for has to include those already there.
    bool requestsEnded(std::size_t failureCount) {
        return driver.runMainUntil([&] { return failures.size() >= failureCount; });
    }
    pf::TempHome home;
    pf::RunLoopDriver driver;
    // Must stay above the two keys below, which are initialized from it.
    std::string closed = closedAddress();
    cloudtest::InfoKey channelHost{MethodConnector::kChannelHostKey, closed};
    cloudtest::InfoKey domain{NimbraDomainManager::kNimbraDomainKey, "http://" + closed};
    std::shared_ptr<NimbraPush> push;
    std::vector<std::string> failures;
};

TEST_F(NimbraPushModuleTest, IsTheRegisteredPushModule) {
    NimbraPush::registerModuleClass();
    // The cached keys are cleared before the module class is used by initWithApiKey(), and again
    // at the end together with the class registration, so that neither reaches other tests.
    nimbra::resetNimbraKeys();
    Nimbra::initWithApiKey(std::string("key"));
    EXPECT_EQ(Nimbra::getPush(), push);
    EXPECT_EQ(NimbraPushImpl::sharedInstance()->delegate(), push);
    pf::ClassRegistry::removeClass("NimbraPush");
    nimbra::resetNimbraKeys();
}

TEST_F(NimbraPushModuleTest, ArgumentChecksAsATable) {
    auto message = std::make_shared<NimbraPushMessage>();
    auto trigger = std::make_shared<NimbraTimeTrigger>();
    // The limit of 256 applies to user and channel id together: 200 + 57 = 257 is refused, 200 +
    // 56 = 256 passes.
    std::string u200(200, 'u');
    struct Case {
        std::function<void()> call;
        std::string expected; // empty: passes the check
    };
    const std::string general = " -1 parameter error";
    // The limits are tried on both sides: 256 and 257 for a user id alone, 128 and 129 for a tag.
    // Texts are compared exactly, so the blank at the end of the tag message in the row with a
    // trigger counts. An empty or missing name gets the general error, not a length error.
    const std::vector<Case> cases = {
        {[&] { push->setTag(std::string(), nullptr, failure()); }, "set_tag" + general},
        {[&] { push->setTags({}, nullptr, failure()); }, "set_tags" + general},
        {[&] { push->delTag(std::nullopt, nullptr, failure()); }, "del_tag" + general},
        {[&] { push->delTags({}, nullptr, failure()); }, "del_tags" + general},
        {[&] { push->pushMessage(nullptr, nullptr, failure()); }, "push_msg" + general},
        {[&] { push->pushMessage(message, nullptr, nullptr, failure()); }, "push_msg" + general},
        {[&] { push->pushMessageToChannel(u200, std::string(57, 'c'), message, nullptr, nullptr, failure()); },
         "push_msg -1 user ID and channel ID name longer than 256"},
        {[&] { push->pushMessageToChannel(u200, std::string(56, 'c'), message, nullptr, nullptr, failure()); }, ""},
        {[&] { push->pushMessageToChannel(u200, std::string(), message, nullptr, nullptr, failure()); },
         "push_msg" + general},
        {[&] { push->pushMessageToPerson(std::string(257, 'u'), message, nullptr, nullptr, failure()); },
         "push_msg -1 user ID name longer than 256"},
        {[&] { push->pushMessageToPerson(std::string(256, 'u'), message, nullptr, nullptr, failure()); }, ""},
        {[&] { push->pushMessageToTag(std::string(128, 't'), message, nullptr, nullptr, failure()); }, ""},
        {[&] { push->pushMessageToTag(std::string(129, 't'), message, nullptr, nullptr, failure()); },
         "push_msg -1 tag length longer than 128"},
        {[&] { push->pushMessageToTag(std::string(129, 't'), message, trigger, nullptr, failure()); },
         "push_msg -1 tag length longer than 128 "},
        {[&] { push->listMessage(nullptr, nullptr, failure()); }, "list_msg" + general},
        {[&] { push->fetchMessage(std::string(), nullptr, failure()); }, "fetch_msg" + general},
        {[&] { push->replaceMessage(std::string("t"), {}, nullptr, nullptr, nullptr, failure()); },
         "replace_msg" + general},
        {[&] { push->replaceMessage(std::string(), {}, trigger, nullptr, nullptr, failure()); },
         "replace_msg" + general},
        {[&] { push->removeMessage(std::nullopt, nullptr, failure()); }, "remove_msg" + general},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // Cleared for each row, so a row sees only its own failure.
        failures.clear();
        cases[i].call();
        // The loop has not turned since the call, so an empty list means that the arguments
        // passed; the network failure of such a call comes only afterwards.
        if (cases[i].expected.empty()) {
            EXPECT_TRUE(failures.empty()) << i;
        } else {
            EXPECT_EQ(failures, std::vector<std::string>{cases[i].expected}) << i;
        }
    }
    // The three calls let through reach the (closed) services and fail there.
    failures.clear();
    ASSERT_TRUE(requestsEnded(3));
    // Compares just the method and the code, 15 characters with the blanks, because the rest of
    // the text is not part of what is tested.
    EXPECT_EQ(failures[0].substr(0, 15), "push_msg 10002 ");
}

TEST_F(NimbraPushModuleTest, DispatchOfEveryMethod) {
    std::vector<std::string> seen;
    // Registers the tag callbacks. The request itself is bound to fail, but not before the loop
    // turns at the end, so until then only the answers fed in below reach the callbacks.
    push->setTags(
        {"a", "b"},
        [&](long count, const std::vector<std::string>& tags) {
            seen.push_back("tags " + std::to_string(count) + (tags.size() == 1 ? " " + tags[0] : " ?"));
        },
        failure());
    // Of the two details only "b" has result 1, so the callback gets the count 1 and the list
    // {"b"}, written as "tags 1 b".
    push->onMethod(
        "set_tag",
        pf::dict({{"error_code", pf::str("0")},
                  {"response_params",
                   pf::dict({{"success_amount", pf::num(1)},
                             {"details", pf::arr({pf::dict({{"tag", pf::str("a")}, {"result", pf::num(0)}}),
                                                  pf::dict({{"tag", pf::str("b")}, {"result", pf::num(1)}})})}})}}));
    // A second answer for the same method still finds its callbacks: they stay registered after
    // the first one, and an error code other than "0" goes to the failure callback.
    push->onMethod("set_tag", pf::dict({{"error_code", pf::str("30600")}, {"error_msg", pf::str("bad")}}));
    // No bind was started here, yet the ids are taken from the answer and the module reports the
    // channel.
    push->onMethod("bind", pf::dict({{"error_code", pf::str("0")},
                                     {"app_id", pf::str("a")},
                                     {"user_id", pf::str("u")},
                                     {"channel_id", pf::str("c")}}));
    EXPECT_EQ(push->channelId(), std::optional<std::string>("c"));
    std::vector<std::shared_ptr<NimbraPushTimerMessage>> listed;
    // An empty query object is enough to get past the check, which refuses only null in the table
    // above.
    struct Query : NimbraQuery {
        std::shared_ptr<pf::Object> getQuery() const override { return pf::dict(); }
    };
    push->listMessage(
        std::make_shared<Query>(), [&](const auto& messages) { listed = messages; }, failure());
    // The "android" and "aps" parts fill separate parameter objects, and style 5 has to come back
    // as 5 after passing through the flags.
    auto notificationJson =
        R"({"title":"T","android":{"notification_basic_style":5,"open_type":2,"package_name":"p"},"aps":{"alert":"A","badge":3}})";
    // The list is built from the timers array, not from count: 5 is announced, two entries are
    // given and two come out. message_type 1 makes messages a notification in JSON, so the first
    // entry has content but no text; type 0 keeps "aGk=" as the text, still in Base64.
    push->onMethod(
        "list_msg",
        pf::dict(
            {{"error_code", pf::str("0")},
             {"response_params",
              pf::dict({{"count", pf::num(5)},
                        {"timers", pf::arr({pf::dict({{"timer_id", pf::str("t1")},
                                                      {"time", pf::num(0)},
                                                      {"params", pf::dict({{"message_type", pf::num(1)},
                                                                           {"messages", pf::str(notificationJson)},
                                                                           {"tag", pf::str("g")}})}}),
                                            pf::dict({{"timer_id", pf::str("t2")},
                                                      {"time", pf::num(1400000000)},
                                                      {"crontab", pf::str("* * * * *")},
                                                      {"params", pf::dict({{"message_type", pf::num(0)},
                                                                           {"messages", pf::str("aGk=")}})}})})}})}}));
    ASSERT_EQ(listed.size(), 2u);
    // A time of 0 means that no date is set, rather than a date at the epoch.
    EXPECT_FALSE(listed[0]->trigger->triggerDate);
    EXPECT_FALSE(listed[0]->messageString());
    EXPECT_EQ(listed[0]->tag, std::optional<std::string>("g"));
    auto content = listed[0]->messageContent();
    ASSERT_TRUE(content && content->androidParams && content->iOSParams);
    EXPECT_EQ(content->title, std::optional<std::string>("T"));
    EXPECT_EQ(content->androidParams->notificationBasicStyle->getNotificationStyle(), 5);
    EXPECT_EQ(content->androidParams->pkgName, std::optional<std::string>("p"));
    EXPECT_EQ(content->iOSParams->badge, 3);
    // The service sends seconds since the Unix epoch, while the trigger counts from the reference
    // date of Apple's platforms, 978307200 seconds later: 1400000000 becomes 421692800.
    EXPECT_EQ(listed[1]->trigger->triggerDate, 1400000000.0 - 978307200.0);
    EXPECT_EQ(listed[1]->trigger->triggerCrontab, std::optional<std::string>("* * * * *"));
    EXPECT_EQ(listed[1]->messageString(), std::optional<std::string>("aGk="));
    std::shared_ptr<NimbraPushTimerMessage> fetched;
    push->fetchMessage(
        std::string("t3"), [&](const auto& message) { fetched = message; }, failure());
    // For a single message the fields stand directly in response_params instead of in a timers
    // array, but time, tag and content are converted as for the list.
    push->onMethod("fetch_msg",
                   pf::dict({{"error_code", pf::str("0")},
                             {"response_params", pf::dict({{"timer_id", pf::str("t3")},
                                                           {"time", pf::num(1400000000)},
                                                           {"params", pf::dict({{"message_type", pf::num(1)},
                                                                                {"messages", pf::str(notificationJson)},
                                                                                {"tag", pf::str("h")}})}})}}));
    ASSERT_TRUE(fetched);
    EXPECT_EQ(fetched->timerId, std::optional<std::string>("t3"));
    EXPECT_EQ(fetched->trigger->triggerDate, 1400000000.0 - 978307200.0);
    EXPECT_EQ(fetched->tag, std::optional<std::string>("h"));
    ASSERT_TRUE(fetched->messageContent());
    EXPECT_EQ(fetched->messageContent()->title, std::optional<std::string>("T"));
    push->removeMessage(
        std::string("t1"), [&](const std::string& value) { seen.push_back("sent " + value); }, failure());
    // The remove answer reaches the callback as the word "success". The push answer goes to the
    // same callback, given to removeMessage(), but with its timer id: "sent t9".
    push->onMethod("remove_msg", pf::dict({{"error_code", pf::str("0")}}));
    push->onMethod("push_msg", pf::dict({{"error_code", pf::str("0")}, {"timer_id", pf::str("t9")}}));
    // A method name without a handler is ignored: nothing is added to either list compared below.
    push->onMethod("unknown", pf::dict({{"error_code", pf::str("0")}}));
    EXPECT_EQ(seen, (std::vector<std::string>{"tags 1 b", "sent success", "sent t9"}));
    // Just the one error fed in by hand so far, since the loop has not run yet. The wait below
    // asks for 5, this one plus the four real requests, and so also keeps the callbacks from
    // firing after the local variables they refer to are gone.
    EXPECT_EQ(failures, std::vector<std::string>{"set_tag 30600 bad"});
    // A missing message still parses to a plain one, whereas missing content parses to null.
    EXPECT_TRUE(NimbraPush::parseMessage(nullptr)->isNotification());
    ASSERT_TRUE(requestsEnded(5)); // the set, list, fetch and remove requests failed at the closed ports
    EXPECT_FALSE(NimbraPush::parseMessageContent(nullptr));
}

} // namespace
