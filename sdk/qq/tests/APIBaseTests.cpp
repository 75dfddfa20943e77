/*
 * Runs API requests against a fake HTTP server and checks the URL that goes out, the response that
 * comes back and the detour through a session when the server asks for more permissions. A test
 * sets a route, creates a request with collect() as its callback and passes it to call(), which
 * pumps the main run loop until the reply is handled. The collected responses can therefore be
 * read straight after call() returns. The fixture's vector keeps growing within a test, so a test
 * that makes several calls either clears it or counts on.
 */
#include <gtest/gtest.h>

#include "platform/device/DeviceProfile.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Literals.h"
#include "platform/foundation/MutableDictionary.h"
#include "platform/foundation/String.h"
#include "platform/net/TextEncoding.h"
#include "platform/testing/FakeHttpServer.h"
#include "platform/testing/RunLoopDriver.h"
#include "sdk/qq/DidovadOvovUdo_IOS/Common/APIBase.h"
#include "sdk/qq/DidovadOvovUdo_IOS/Common/APIResponse.h"
#include "sdk/qq/DidovadOvovUdo_IOS/Common/ZozirovOAuthSession.h"

namespace {

using pf::FakeHttpServer;
using pf::str;

// Stands in for the session as the request's target and records what it is asked. Its answer to
// the incremental authorization question is a switch: with false the reply is withheld from the
// callback, with true it is delivered.
class FakeSession : public ZozirovOAuthSession {
public:
    bool allowIncrementalReply = false;
    std::vector<std::vector<std::string>> asked;
    std::vector<std::string> deleted;
    bool zozirovNeedPerformIncrAuth(const std::vector<std::string>& toAdd,
                                    const std::vector<std::string>& permissions) override {
        // The permission taken from the URL arrives in the second list; the first one is expected
        // to stay empty.
        EXPECT_TRUE(toAdd.empty());
        asked.push_back(permissions);
        return allowIncrementalReply;
    }
    void deleteAPIRequestBySeq(const std::string& seq) override { deleted.push_back(seq); }
    void cancelWithRequestKey(const std::string&) override {}
};

class APIBaseTest : public ::testing::Test {
protected:
    pf::RunLoopDriver driver;
    FakeHttpServer server;
    std::vector<std::shared_ptr<APIResponse>> responses;

    APIBase::Selector collect() {
        return [this](const std::shared_ptr<APIResponse>& response) { responses.push_back(response); };
    }
    // Runs one call until the server has answered and the main run loop has nothing left.
    void call(const std::shared_ptr<APIBase>& api, const std::string& path,
              const std::shared_ptr<pf::MutableDictionary>& params) {
        // Read before the request starts, so that requests made earlier in the same test cannot
        // end the wait. The server counts a request before its reply is handled, hence the second
        // condition on loading().
        size_t before = server.requestCount();
        api->openUrl(server.url(path), "TOKEN", "OPENID", "100", params);
        ASSERT_TRUE(
            driver.runMainUntil([&] { return server.requestCount() > before && !api->request()->loading(); }, 0));
    }
};

TEST_F(APIBaseTest, CommonParametersAndUserData) {
    // The profile is global and feeds the status_ parameters, so fixed values make the whole URL
    // predictable: version "7.1" appears as status_os=7.1 and status_version=7.
    pf::DeviceProfile profile;
    profile.systemVersion = "7.1";
    profile.machine = "m";
    pf::DeviceProfile::setCurrent(profile);
    server.route("/user/get_info", FakeHttpServer::Response::text(200, "{\"ret\":0,\"nick\":\"n\"}"));
    auto target = std::make_shared<APIBaseTarget>();
    auto api = APIBase::initWithTarget(target, collect(), "GET", nullptr);
    // The caller's sdkv "9.9" is replaced by the kit's 2.2 but keeps its place at the front of the
    // query. The userData entry never reaches the URL; it comes back on the response instead.
    call(api, "/user/get_info", pf::mutableDict({{"sdkv", str("9.9")}, {"userData", str("mine")}, {"a", str("1")}}));
    // Put back before the first ASSERT of this test, which would return early and leave the
    // made-up device to later tests.
    pf::DeviceProfile::resetCurrent();
    EXPECT_EQ(server.requests().at(0).target,
              "/user/get_info?sdkv=2.2&a=1&sdkp=i&status_os=7.1&status_machine=m&status_version=7&format=json&"
              "oauth_consumer_key=100&access_token=TOKEN&openid=OPENID");
    ASSERT_EQ(responses.size(), 1u);
    EXPECT_EQ(responses[0]->retCode(), 0);
    EXPECT_EQ(responses[0]->seq(), api->seq());
    EXPECT_TRUE(responses[0]->userData()->isEqual(*str("mine")));
    EXPECT_EQ(responses[0]->message(), "{\"ret\":0,\"nick\":\"n\"}");
    EXPECT_EQ(responses[0]->jsonResponse()->textForKey("nick"), "n");
}

// A number is taken when the request is created, not when it is opened: two requests that are
// never sent get first and first + 1, and getApiBaseSeq then gives first + 2.
TEST_F(APIBaseTest, SequenceNumbersRise) {
    auto target = std::make_shared<APIBaseTarget>();
    int first = APIBase::initWithTarget(target, nullptr, "GET", nullptr)->seq();
    EXPECT_EQ(APIBase::initWithTarget(target, nullptr, "GET", nullptr)->seq(), first + 1);
    EXPECT_EQ(APIBase::getApiBaseSeq(), first + 2);
}

TEST_F(APIBaseTest, RepliesAsResponses) {
    std::string gb;
    // These bytes are not valid UTF-8, so the case shows that a GB18030 body is still decoded: the
    // message is expected as readable text, though the JSON is an array and counts as an error.
    ASSERT_TRUE(pf::TextEncoding::fromIANAName("GB18030")->encode("[\"中\"]", &gb));
    struct Case {
        std::string body;
        int retCode;
        std::optional<std::string> message;
    };
    // retCode tells whether the reply had a usable form, not what the server decided. The bare
    // word true and a dictionary with "ret" give 0, even for ret 100030; an array, a dictionary
    // without "ret" and text that is no JSON give 1, with the raw text kept as the message.
    const Case cases[] = {{"true", 0, "true"}, {"[1]", 1, "[1]"},
                          {"{}", 1, "{}"},     {"not json", 1, "not json"},
                          {gb, 1, "[\"中\"]"}, {"{\"ret\":100030}", 0, "{\"ret\":100030}"}};
    auto target = std::make_shared<APIBaseTarget>();
    for (const Case& c : cases) {
        server.route("/x/y", FakeHttpServer::Response::text(200, c.body));
        responses.clear();
        call(APIBase::initWithTarget(target, collect(), "POST", nullptr), "/x/y", pf::mutableDict());
        ASSERT_EQ(responses.size(), 1u) << c.body;
        EXPECT_EQ(responses[0]->retCode(), c.retCode) << c.body;
        EXPECT_EQ(responses[0]->message(), c.message);
        EXPECT_EQ(responses[0]->errorMsg(),
                  c.retCode ? std::optional<std::string>("服务器返回内容不正确") : std::nullopt);
    }
    // The bare word false is a failure, unlike true. This call also passes its user data at
    // creation instead of among the parameters, and it must come back just the same.
    server.route("/x/y", FakeHttpServer::Response::text(200, "false"));
    responses.clear();
    call(APIBase::initWithTarget(target, collect(), "GET", str("u")), "/x/y", pf::mutableDict());
    ASSERT_EQ(responses.size(), 1u);
    EXPECT_EQ(responses[0]->retCode(), 1);
    EXPECT_TRUE(responses[0]->userData()->isEqual(*str("u")));
}

TEST_F(APIBaseTest, IncrementalAuthorizationDeclinedBySession) {
    server.route("/v3/user/set_user_face", FakeHttpServer::Response::text(200, "{\"ret\":100030}"));
    auto session = std::make_shared<FakeSession>();
    auto api = APIBase::initWithTarget(session, collect(), "GET", nullptr);
    // The last path component, set_user_face, is the permission the session is asked about. As the
    // session says no, the callback hears nothing and the session is told to drop the request by
    // its sequence number, given as text.
    call(api, "/v3/user/set_user_face", pf::mutableDict());
    EXPECT_TRUE(responses.empty());
    EXPECT_EQ(session->asked, (std::vector<std::vector<std::string>>{{"set_user_face"}}));
    EXPECT_EQ(session->deleted, (std::vector<std::string>{std::to_string(api->seq())}));

    // The same request object is opened again; now the session agrees and the reply with ret
    // 100030 goes to the callback like an ordinary one.
    session->allowIncrementalReply = true;
    call(api, "/v3/user/set_user_face", pf::mutableDict());
    EXPECT_EQ(responses.size(), 1u);

    // Another target gets the reply as usual, and no session is asked.
    auto other = std::make_shared<APIBaseTarget>();
    call(APIBase::initWithTarget(other, collect(), "GET", nullptr), "/v3/user/set_user_face", pf::mutableDict());
    EXPECT_EQ(responses.size(), 2u);
    // Still two: one question for each of the two calls made with the session as target, and none
    // for the plain target.
    EXPECT_EQ(session->asked.size(), 2u);
}

TEST_F(APIBaseTest, AGoneTargetHearsNothing) {
    server.route("/a", FakeHttpServer::Response::text(200, "{\"ret\":0}"));
    auto target = std::make_shared<APIBaseTarget>();
    auto api = APIBase::initWithTarget(target, collect(), "GET", nullptr);
    // Drops the last reference, which shows that the request does not keep its target alive. The
    // callback itself captures the fixture and would still work, so only the missing target can
    // silence it.
    target.reset();
    call(api, "/a", pf::mutableDict());
    EXPECT_TRUE(responses.empty());
}

TEST(APIBasePermissionTest, PermissionFromURL) {
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"https://openmobile.qq.com/user/set_user_face", "set_user_face"},
        {" https://h/v3/user/get_info/ \n", "get_info"},
        {"///", std::nullopt},
        {"", std::nullopt},
        {"noslash", std::nullopt},
    };
    for (const auto& [url, permission] : cases)
        EXPECT_EQ(APIBase::parsePermissionFromURL(url), permission) << url;
}

} // namespace
