// The app server's seed: rules from a JSON file answer frames by command and request fields, push after the
// reply, fill placeholders at load, and list the frames nothing answered. And its responder: replaced only once the
// call to the one it replaces has ended.
#include "platform/testing/FakeAppServer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/FileUtil.h"
#include "platform/testing/FrameClient.h"
#include "platform/testing/RealTimeWait.h"
#include "platform/testing/ServerGate.h"
#include "platform/testing/TempHome.h"

using pf::FakeAppServer;

namespace {

class SeedTest : public ::testing::Test {
protected:
    std::string write(const std::string& name, const std::string& text) {
        const std::string path = mHome.path() + "/" + name;
        EXPECT_TRUE(pf::FileUtil::writeFileAtomically(path, text));
        return path;
    }
    pf::TempHome mHome;
    FakeAppServer mServer;
};

const char* kSeed = R"({"rules": [
  {"command": 1001, "match": {"account": "demo", "device": {"os": "ios"}},
   "reply": {"response_header": {"status": 0}, "response": {"uid": 7, "avatar": "http://${MEDIA}/a.png"}},
   "pushes": [{"command": 3001, "body": {"text": "hello"}}, {"command": 3002, "rid": 9}]},
  {"command": 1001, "reply": {"response_header": {"status": 404}}},
  {"command": 1002},
  {"command": 1003, "reply": {"port": ${PORT}, "quote": "${QUOTE}"}}
]})";

TEST_F(SeedTest, RulesAnswerByCommandAndFieldsThenPushOnTheSameConnection) {
    std::string error;
    ASSERT_TRUE(mServer.loadSeed(write("seed.json", kSeed),
                                 {{"MEDIA", "127.0.0.1:8080"}, {"PORT", "8013"}, {"QUOTE", "a \"b\"\n"}}, &error))
        << error;
    pf::FrameClient client(mServer.port());
    ASSERT_TRUE(client.connected());

    // The first rule whose fields the body holds, nested objects matched field by field.
    client.send(1001, 5, R"({"account": "demo", "password": "x", "device": {"os": "ios", "v": 7}})");
    EXPECT_EQ(client.next(),
              R"(1001/5 {"response_header":{"status":0},"response":{"uid":7,"avatar":"http://127.0.0.1:8080/a.png"}})");
    EXPECT_EQ(client.next(), R"(3001/0 {"text":"hello"})");
    EXPECT_EQ(client.next(), "3002/9 ");
    // Another account, a nested field that differs, or a body that is not JSON fall to the next rule.
    for (const std::string body : {R"({"account": "other", "device": {"os": "ios"}})",
                                   R"({"account": "demo", "device": {"os": "android"}})", "not json"}) {
        client.send(1001, 6, body);
        EXPECT_EQ(client.next(), R"(1001/6 {"response_header":{"status":404}})") << body;
    }
    // A rule without a reply takes the frame silently; placeholders outside strings are written as they are.
    client.send(1002, 7, "{}");
    client.send(1003, 8, "");
    EXPECT_EQ(client.next(), R"(1003/8 {"port":8013,"quote":"a \"b\"\n"})");

    // A command no rule names stays unanswered and is listed, in order; scripted replies come first.
    client.send(1999, 9, R"({"x":1})");
    mServer.setReply(1002, "{\"scripted\":1}");
    client.send(1002, 10, "{}");
    EXPECT_EQ(client.next(), R"(1002/10 {"scripted":1})");
    auto unseeded = mServer.unseededFrames();
    ASSERT_EQ(unseeded.size(), 1u);
    EXPECT_EQ(unseeded[0].command, 1999u);
    EXPECT_EQ(unseeded[0].body, R"({"x":1})");
    EXPECT_EQ(mServer.frameCount(), 8u);
}

TEST_F(SeedTest, BadSeedsAreRefusedByNameAndKeepTheRulesLoaded) {
    ASSERT_TRUE(mServer.loadSeed(write("good.json", R"({"rules": [{"command": 5, "reply": {"ok": 1}}]})"), {}));
    struct Case {
        const char* text;
        const char* why;
    };
    const Case cases[] = {
        {"{\"rules\": [", "not a JSON object"},
        {"[1, 2]", "not a JSON object"},
        {"{\"rule\": []}", "no \"rules\" array"},
        {"{\"rules\": [7]}", "rule 0: not an object"},
        {"{\"rules\": [{\"reply\": {}}]}", "rule 0: no command number"},
        {"{\"rules\": [{\"command\": -1}]}", "rule 0: no command number"},
        {"{\"rules\": [{\"command\": 1.5}]}", "rule 0: no command number"},
        {"{\"rules\": [{\"command\": 1}, {\"command\": 2, \"match\": 3}]}", "rule 1: \"match\" is not an object"},
        {"{\"rules\": [{\"command\": 1, \"pushes\": {}}]}", "rule 0: \"pushes\" is not an array"},
        {"{\"rules\": [{\"command\": 1, \"pushes\": [{\"body\": 1}]}]}", "rule 0: push 0 has no command number"},
        {"{\"rules\": [{\"command\": 1, \"pushes\": [{\"command\": 2, \"rid\": \"x\"}]}]}",
         "rule 0: push 0 has a bad rid"},
        {"{\"rules\": [{\"command\": 1, \"reply\": \"${HOST}\"}]}", "no value for the placeholder ${HOST}"},
        {"{\"rules\": [{\"command\": 1, \"reply\": \"${HOST\"}]}", "an unclosed placeholder"},
    };
    for (const Case& c : cases) {
        const std::string path = write("bad.json", c.text);
        std::string error;
        EXPECT_FALSE(mServer.loadSeed(path, {}, &error)) << c.text;
        EXPECT_EQ(error.rfind(path + ": ", 0), 0u) << error;
        EXPECT_NE(error.find(c.why), std::string::npos) << c.text << " -> " << error;
    }
    std::string error;
    EXPECT_FALSE(mServer.loadSeed(mHome.path() + "/missing.json", {}, &error));
    EXPECT_NE(error.find("cannot be read"), std::string::npos) << error;

    pf::FrameClient client(mServer.port());
    client.send(5, 1, "");
    EXPECT_EQ(client.next(), R"(5/1 {"ok":1})") << "the rules loaded before a failed load still answer";
    EXPECT_TRUE(mServer.unseededFrames().empty());
}

} // namespace

// A responder set while the one it replaces is answering a frame takes over only once that answer is given: what the
// earlier one used can go as soon as the setter returns.
TEST(FakeAppServerResponder, SettingAnotherWaitsForTheCallToTheOneItReplaces) {
    FakeAppServer server;
    pf::ServerGate gate;
    std::mutex mutex;
    std::vector<std::string> events;
    bool answering = false;
    auto note = [&](const std::string& event) {
        std::lock_guard<std::mutex> lock(mutex);
        events.push_back(event);
        answering = answering || event == "answering";
    };
    server.setResponder([&](const FakeAppServer::Frame&) -> std::optional<std::string> {
        note("answering");
        gate.wait();
        note("answered");
        return std::string("{}");
    });
    pf::FrameClient client(server.port());
    ASSERT_TRUE(client.connected());
    client.send(5, 1, "{}");
    ASSERT_TRUE(pf::waitInRealTime([&] {
        std::lock_guard<std::mutex> lock(mutex);
        return answering;
    }));
    std::thread setter([&] {
        gate.open();
        server.setResponder(nullptr);
        note("replaced");
    });
    setter.join();
    EXPECT_EQ(events, (std::vector<std::string>{"answering", "answered", "replaced"}));
    EXPECT_EQ(client.next(), "5/1 {}");
}
