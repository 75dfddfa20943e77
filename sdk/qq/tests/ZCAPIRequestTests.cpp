/*
 * Checks a request object that doubles as its own parameter dictionary, passes from loading to
 * answered or cancelled, and takes its URL path and HTTP method from a registered class name. No
 * network is involved: replies are built by hand and passed to apiBaseDidResponse, while a fake
 * session and a fake delegate record what the request calls. The naming test works on the class
 * registry and the logger, which are reached through static functions, so it resets the logger
 * when it ends.
 */
#include <gtest/gtest.h>

#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Literals.h"
#include "platform/foundation/Logger.h"
#include "platform/foundation/String.h"
#include "sdk/qq/DidovadOvovUdo_IOS/CGIParamsWrap/ZCAPIRequest.h"
#include "sdk/qq/DidovadOvovUdo_IOS/Common/APIResponse.h"
#include "sdk/qq/DidovadOvovUdo_IOS/Common/ZozirovOAuthSession.h"

namespace {

using pf::dict;
using pf::num;
using pf::str;

// Records each call as text with its argument, so that one vector comparison checks both which
// calls came and in what order.
class FakeSession : public ZozirovOAuthSession {
public:
    std::vector<std::string> calls;
    bool zozirovNeedPerformIncrAuth(const std::vector<std::string>&, const std::vector<std::string>&) override {
        calls.push_back("incr");
        return true;
    }
    void deleteAPIRequestBySeq(const std::string& seq) override { calls.push_back("delete " + seq); }
    void cancelWithRequestKey(const std::string& key) override { calls.push_back("cancel " + key); }
};

// Keeps each delivered response, so the vector's size is the number of deliveries.
class Callback : public ZCAPIRequestDelegate {
public:
    std::vector<std::shared_ptr<APIResponse>> responses;
    void cgiRequestDidResponse(ZCAPIRequest&, const std::shared_ptr<APIResponse>& response) override {
        responses.push_back(response);
    }
};

std::shared_ptr<APIResponse> reply(const std::shared_ptr<pf::Dictionary>& json) {
    auto response = APIResponse::create();
    response->setJsonResponse(json);
    return response;
}

TEST(ZCAPIRequestTest, ActsAsItsParameterDictionary) {
    auto request = ZCAPIRequest::initWithURL("https://h/cgi", "post");
    request->setObject(str("1"), "a");
    // The user data is an ordinary entry under "userData", which is why the count is 2 and the
    // entry shows up in params().
    request->setParamUserData(str("u"));
    EXPECT_EQ(request->count(), 2u);
    EXPECT_TRUE(request->params()->isEqual(*dict({{"a", str("1")}, {"userData", str("u")}})));
    auto copy = pf::as<pf::MutableDictionary>(request->mutableCopy());
    ASSERT_TRUE(copy);
    EXPECT_TRUE(copy->isEqual(*request->params()));
    // Setting null removes the entry instead of storing an empty value.
    request->setParamUserData(nullptr);
    EXPECT_FALSE(request->objectForKey("userData"));
    EXPECT_EQ(request->method(), "post");
}

TEST(ZCAPIRequestTest, OneLoadOneResult) {
    auto session = std::make_shared<FakeSession>();
    auto callback = std::make_shared<Callback>();
    auto request = ZCAPIRequest::initWithURL("https://h/cgi", "GET");
    EXPECT_TRUE(request->tryLoad());
    // A request can be started once; a second tryLoad is refused even before an answer has come.
    EXPECT_FALSE(request->tryLoad());
    request->setZozirovOAuth(session);
    request->setRequestKey(str("7"));
    request->setCallback(callback);

    request->apiBaseDidResponse(nullptr, reply(dict({{"ret", num(0)}})));
    EXPECT_EQ(request->state(), ZCAPIRequest::Answered);
    ASSERT_EQ(callback->responses.size(), 1u);

    // A second result nests the first reply and is not delivered; cancel then does nothing.
    request->apiBaseDidResponse(nullptr, reply(dict({{"ret", num(1)}})));
    EXPECT_EQ(callback->responses.size(), 1u);
    EXPECT_TRUE(request->response()->jsonResponse()->isEqual(
        *dict({{"ret", num(1)}, {"jsonResponse", dict({{"ret", num(0)}})}})));
    request->cancel();
    // The session and key "7" are still set here, so a cancel that took effect would have recorded
    // "cancel 7".
    EXPECT_TRUE(session->calls.empty());
    EXPECT_EQ(request->state(), ZCAPIRequest::Answered);
}

TEST(ZCAPIRequestTest, Cancelling) {
    auto session = std::make_shared<FakeSession>();
    auto callback = std::make_shared<Callback>();
    auto idle = ZCAPIRequest::initWithURL("https://h/cgi", "GET");
    // Cancelling works without a load, session or key, and it bars any later load.
    idle->cancel();
    EXPECT_EQ(idle->state(), ZCAPIRequest::Cancelled);
    EXPECT_FALSE(idle->tryLoad());

    auto loading = ZCAPIRequest::initWithURL("https://h/cgi", "GET");
    ASSERT_TRUE(loading->tryLoad());
    loading->setZozirovOAuth(session);
    loading->setRequestKey(str("12"));
    loading->setCallback(callback);
    loading->cancel();
    // The cancel hands the key to the session first and then lets go of both session and key.
    EXPECT_EQ(session->calls, (std::vector<std::string>{"cancel 12"}));
    EXPECT_FALSE(loading->zozirovOAuth());
    EXPECT_FALSE(loading->requestKey());
    // A reply that arrives after the cancel is still stored as the response but does not reach the
    // delegate.
    loading->apiBaseDidResponse(nullptr, reply(dict({{"ret", num(0)}})));
    EXPECT_TRUE(callback->responses.empty());
    EXPECT_TRUE(loading->response());
}

TEST(ZCAPIRequestTest, ClassNamingRules) {
    std::vector<std::string> logged;
    pf::Logger::setEnabled("qq", true);
    // The sink captures the local vector by reference, so it must not outlive this test; reset()
    // at the end removes it.
    pf::Logger::setSink([&](const std::string&, const std::string& line) { logged.push_back(line); });
    ZCAPIRequest::registerClass({"ZCCGI_", "ZCAPIRequest", "", {}});
    ZCAPIRequest::registerClass({"ZCCGI_user_get_simple_userinfo_GET",
                                 "ZCCGI_",
                                 "https://openmobile.qq.com",
                                 {{"param_openid"}, {"param_format"}, {"other"}}});
    ZCAPIRequest::registerClass({"ZCCGI_user_add_POST", "ZCCGI_", "https://h/", {}});
    ZCAPIRequest::registerClass({"ZCCGI_user_add", "ZCCGI_", "", {}});
    // The naming rule comes with the second field: under "ZCCGI_" this name fails for its prefix,
    // while "Plain_x_GET" under "Plain" is accepted.
    ZCAPIRequest::registerClass({"Other_x_GET", "ZCCGI_", "", {}});
    ZCAPIRequest::registerClass({"Plain_x_GET", "Plain", "", {}});
    // A false second field brings the "declared as Object" failure; a true third field, in the
    // next class, brings the "@dynamic" one.
    ZCAPIRequest::registerClass({"ZCCGI_a_GET", "ZCCGI_", "", {{"param_n", false}}});
    ZCAPIRequest::registerClass({"ZCCGI_b_GET", "ZCCGI_", "", {{"param_n", true, true}}});

    auto info = ZCAPIRequest::classInfo("ZCCGI_user_get_simple_userinfo_GET");
    EXPECT_TRUE(info.usable);
    // Only the prefix and the final "_GET" are cut off, so underscores inside the path stay.
    EXPECT_EQ(info.APIPath, "user_get_simple_userinfo");
    EXPECT_EQ(info.APIMethod, "GET");
    auto request = ZCAPIRequest::init("ZCCGI_user_get_simple_userinfo_GET");
    ASSERT_TRUE(request);
    EXPECT_EQ(request->apiURL(), "https://openmobile.qq.com/user_get_simple_userinfo");
    EXPECT_EQ(request->method(), "GET");
    // The "param_" prefix is dropped for the dictionary key: "param_openid" is stored as "openid",
    // yet it is read back through param() by its full name.
    request->setParam("param_openid", str("o"));
    EXPECT_TRUE(request->objectForKey("openid")->isEqual(*str("o")));
    EXPECT_TRUE(request->param("param_openid")->isEqual(*str("o")));
    request->setParam("param_openid", nullptr);
    EXPECT_FALSE(request->objectForKey("openid"));
    // An undeclared name is ignored, and "openid" was just removed, so the count is 0.
    request->setParam("param_undeclared", str("x"));
    EXPECT_EQ(request->count(), 0u);

    // The base URL already ends in a slash here and had none above; both give exactly one slash
    // before the path.
    EXPECT_EQ(ZCAPIRequest::init("ZCCGI_user_add_POST")->apiURL(), "https://h/user_add");
    auto plain = ZCAPIRequest::classInfo("Plain_x_GET");
    EXPECT_TRUE(plain.usable);
    // A class outside the naming rule is usable but has neither path nor method.
    EXPECT_FALSE(plain.APIPath);
    EXPECT_FALSE(plain.APIMethod);

    const std::pair<const char*, const char*> failures[] = {
        {"ZCCGI_user_add", "Class name[ZCCGI_user_add] isn't compatible with format: ZCCGI_(cgi path)_(POST|GET)"},
        {"Other_x_GET", "Class name[Other_x_GET] isn't compatible with format: ZCCGI_(cgi path)_(POST|GET)"},
        {"ZCCGI_a_GET", "Property[param_n] in class[ZCCGI_a_GET] should be declared as Object"},
        {"ZCCGI_b_GET", "Property[param_n] in class[ZCCGI_b_GET] should be declared with @dynamic"},
    };
    // The first init of a bad class logs one message and returns null. The second returns null
    // silently, because the verdict is remembered, so the log is cleared between the two.
    for (const auto& [name, message] : failures) {
        logged.clear();
        EXPECT_FALSE(ZCAPIRequest::init(name)) << name;
        EXPECT_EQ(logged, (std::vector<std::string>{message})) << name;
        logged.clear();
        EXPECT_FALSE(ZCAPIRequest::init(name)) << "checked once";
        EXPECT_TRUE(logged.empty());
    }
    pf::Logger::reset();
}

} // namespace
