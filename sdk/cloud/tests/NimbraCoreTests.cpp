#include "platform/base/OperationQueue.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/net/URL.h"
#include "platform/testing/FakeHttpServer.h"
#include "platform/testing/LoopbackConnection.h"
#include "platform/testing/RunLoopDriver.h"
#include "sdk/cloud/core/Base64NSDataHelper.h"
#include "sdk/cloud/core/IModule.h"
#include "sdk/cloud/core/Nimbra.h"
#include "sdk/cloud/core/NimbraDomainManager.h"
#include "sdk/cloud/core/NimbraImpl.h"
#include "sdk/cloud/core/VerifyAKResponse.h"
#include "sdk/cloud/tests/CloudTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

class FakeModule : public NimbraModule {};

class FakeModuleClass : public IModule {
public:
    std::shared_ptr<NimbraModule> newInstanceWithApiKey(const std::optional<std::string>& apiKey) override {
        keys.push_back(apiKey);
        return instance;
    }
    std::shared_ptr<NimbraModule> instance = std::make_shared<FakeModule>();
    std::vector<std::optional<std::string>> keys;
};

class NimbraCoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        nimbra::resetNimbraKeys();
        for (const char* name : {"NimbraAuthorization", "NimbraPush", "NimbraShare"}) {
            pf::ClassRegistry::registerClass(name, modules[name] = std::make_shared<FakeModuleClass>());
        }
    }
    void TearDown() override {
        for (const auto& [name, module] : modules) {
            pf::ClassRegistry::removeClass(name);
        }
        nimbra::resetNimbraKeys();
    }
    std::map<std::string, std::shared_ptr<FakeModuleClass>> modules;
};

std::string base64Line(const std::string& bytes) {
    return Base64NSDataHelper::base64EncodedLine(bytes);
}

TEST_F(NimbraCoreTest, GettersBeforeInitAndAfterAnEmptyKeyLogAndAnswerNothing) {
    cloudtest::LogCapture log;
    EXPECT_EQ(Nimbra::getAuthorization(), nullptr);
    EXPECT_EQ(Nimbra::getPush(), nullptr);
    EXPECT_EQ(Nimbra::getShare(), nullptr);
    EXPECT_FALSE(Nimbra::initWithApiKey(std::nullopt));
    EXPECT_TRUE(Nimbra::initWithApiKey(std::string()));
    EXPECT_EQ(Nimbra::getApiKey(), std::optional<std::string>(""));
    EXPECT_EQ(NimbraImpl::getApiKey(), std::nullopt);
    EXPECT_EQ(Nimbra::getShare(), nullptr);
    auto lines = log.lines();
    ASSERT_EQ(lines.size(), 4u);
    for (const auto& line : lines) {
        EXPECT_EQ(line, std::string("Nimbra: ") + Nimbra::kNotInitializedMessage);
    }
    EXPECT_TRUE(modules["NimbraShare"]->keys.empty());
}

TEST_F(NimbraCoreTest, GettersFindModulesByNameWithTheKey) {
    ASSERT_TRUE(Nimbra::initWithApiKey(std::string("key1")));
    EXPECT_EQ(NimbraImpl::getApiKey(), std::optional<std::string>("key1"));
    EXPECT_EQ(NimbraImpl::newInstance()->verifyApiKey(), "key1");
    EXPECT_EQ(Nimbra::getAuthorization(), modules["NimbraAuthorization"]->instance);
    EXPECT_EQ(Nimbra::getPush(), modules["NimbraPush"]->instance);
    EXPECT_EQ(Nimbra::getShare(), modules["NimbraShare"]->instance);
    EXPECT_EQ(modules["NimbraShare"]->keys.back(), std::optional<std::string>("key1"));
    EXPECT_EQ(Nimbra::getModule(std::string("NimbraPush")), modules["NimbraPush"]->instance);
    EXPECT_EQ(Nimbra::getModule(std::string("NoSuchModule")), nullptr);
    EXPECT_EQ(Nimbra::getModule(std::nullopt), nullptr);
    // An empty key replaces Nimbra's key only.
    Nimbra::initWithApiKey(std::string());
    EXPECT_EQ(NimbraImpl::getApiKey(), std::optional<std::string>("key1"));
    EXPECT_EQ(Nimbra::getPush(), nullptr);
}

TEST(NimbraRequestTest, RequestCarriesExactlyTheFourHeadersInOrder) {
    auto request =
        NimbraImpl::newInstance()->createUrlRequest(std::string("https://h.test/user?requester=user:a%2Bb"), "abc");
    ASSERT_TRUE(request);
    EXPECT_EQ(request->timeoutInterval(), 50);
    EXPECT_EQ(request->cachePolicy(), pf::URLRequestCachePolicy::ReloadIgnoringLocalCacheData);
    std::vector<std::pair<std::string, std::string>> fields;
    for (const auto& field : request->allHTTPHeaderFields().fields()) {
        fields.emplace_back(field.first, field.second);
    }
    std::vector<std::pair<std::string, std::string>> expected = {
        {"Accept-Encoding", "gzip, deflate"},
        {"authorization", "Basic QXBwbGljYXRpb246YWJj"},
        {"X-Nimbra-Agent", "platform=ios"},
        {"ak", "abc"},
    };
    EXPECT_EQ(fields, expected);
    // Escapes already in the address stay; what may not stand in a URL is escaped.
    EXPECT_EQ(request->url()->absoluteString(), "https://h.test/user?requester=user:a%2Bb");
    auto spaced = NimbraImpl::newInstance()->createUrlRequest(std::string("https://h.test/a b"), "k");
    ASSERT_TRUE(spaced);
    EXPECT_EQ(spaced->url()->absoluteString(), "https://h.test/a%20b");
    EXPECT_FALSE(NimbraImpl::newInstance()->createUrlRequest(std::nullopt, "k"));
}

TEST(NimbraRequestTest, AuthorizationHasNoLineBreaksForLongKeys) {
    auto impl = NimbraImpl::newInstance();
    EXPECT_EQ(impl->createAuthorization("k"), "Basic " + base64Line("Application:k"));
    std::string longKey(80, 'x');
    std::string value = impl->createAuthorization(longKey);
    EXPECT_EQ(value.find('\r'), std::string::npos);
    EXPECT_EQ(value.find('\n'), std::string::npos);
    EXPECT_EQ(Base64NSDataHelper::dataFromBase64String(value.substr(6)), "Application:" + longKey);
}

TEST(NimbraBase64Test, EncoderSeparatesLinesAfter48Bytes) {
    std::string bytes48(48, '\x5a');
    std::string text48 = Base64NSDataHelper::base64EncodedString(bytes48);
    EXPECT_EQ(text48.size(), 64u);
    EXPECT_EQ(text48.find('\r'), std::string::npos);
    std::string text49 = Base64NSDataHelper::base64EncodedString(bytes48 + "\x01");
    ASSERT_EQ(text49.size(), 70u);
    EXPECT_EQ(text49.substr(0, 64), text48);
    EXPECT_EQ(text49.substr(64, 2), "\r\n");
    EXPECT_EQ(text49.substr(66), "AQ==");
    std::size_t length = 0;
    char* raw = nimbraBase64Encode("ab", 2, false, &length);
    ASSERT_NE(raw, nullptr);
    EXPECT_EQ(std::string(raw), "YWI=");
    EXPECT_EQ(length, 4u);
    std::free(raw);
}

TEST(NimbraBase64Test, DecoderIgnoresLineBreaksAndPadding) {
    std::string bytes;
    for (int i = 0; i < 100; ++i) {
        bytes.push_back(static_cast<char>(i * 7));
    }
    std::string lines = Base64NSDataHelper::base64EncodedString(bytes);
    ASSERT_NE(lines.find("\r\n"), std::string::npos);
    std::string oneLine = base64Line(bytes);
    std::string unpadded = oneLine;
    while (!unpadded.empty() && unpadded.back() == '=') {
        unpadded.pop_back();
    }
    EXPECT_EQ(Base64NSDataHelper::dataFromBase64String(lines), bytes);
    EXPECT_EQ(Base64NSDataHelper::dataFromBase64String(oneLine), bytes);
    EXPECT_EQ(Base64NSDataHelper::dataFromBase64String(unpadded), bytes);
    std::size_t length = 0;
    unsigned char* decoded = nimbraBase64Decode("YWI=", -1, &length);
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(decoded), length), "ab");
    std::free(decoded);
}

class NimbraServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        nimbra::resetNimbraKeys();
        Nimbra::initWithApiKey(std::string("the-key"));
    }
    void TearDown() override { nimbra::resetNimbraKeys(); }
    pf::RunLoopDriver driver;
    pf::FakeHttpServer server;
    cloudtest::InfoKey domain{NimbraDomainManager::kNimbraDomainKey, server.url("/")};
};

TEST_F(NimbraServiceTest, RegisterUserPostsTheEscapedTokenInTheBackground) {
    server.route("/user", pf::FakeHttpServer::Response::text(200, "{}"));
    NimbraImpl::registerUser("a+b&c=d%");
    ASSERT_TRUE(server.waitForRequests(1));
    auto request = server.requests().at(0);
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/user?requester=user:a%2Bb%26c%3Dd%25");
    EXPECT_EQ(request.body, "{}");
    EXPECT_EQ(request.headers.get("Content-Type"), "application/json");
    EXPECT_EQ(request.headers.get("ak"), "the-key");
    EXPECT_EQ(request.headers.get("X-Nimbra-Agent"), "platform=ios");
    NimbraImpl::backgroundQueue()->waitUntilAllOperationsAreFinished();
}

TEST_F(NimbraServiceTest, VerificationRepliesAsATable) {
    struct Case {
        std::string reply;
        int code;
        std::optional<std::string> message;
    };
    const std::vector<Case> cases = {
        {R"({"request_id":"r-1"})", 0, "r-1"},
        {R"({"error_code":0,"error_msg":"fine","request_id":"r-2"})", 0, "r-2"},
        {R"({"error_code":31,"error_msg":"bad key"})", 31, "bad key"},
        {R"({"error_code":"7"})", 7, std::nullopt},
        {"not json", -1, std::nullopt},
        {"[1,2]", -1, std::nullopt},
    };
    for (const auto& c : cases) {
        server.route("/verify", pf::FakeHttpServer::Response::text(200, c.reply));
        VerifyAKResponse response = NimbraImpl::newInstance()->verifyApiKeyRequest();
        EXPECT_EQ(response.errorCode(), c.code) << c.reply;
        EXPECT_EQ(response.message(), c.message) << c.reply;
    }
    EXPECT_EQ(server.requests().back().target, "/verify?method=verifyAk");
}

TEST_F(NimbraServiceTest, SuccessfulVerificationStoresTheTimeOnTheMainQueue) {
    server.route("/verify", pf::FakeHttpServer::Response::text(200, R"({"request_id":"x"})"));
    NimbraImpl::verifyAK();
    std::string expected = std::to_string(static_cast<long long>(driver.now() + 978307200.0));
    ASSERT_TRUE(driver.runMainUntil([&] { return NimbraImpl::newInstance()->verifyApiKey() == expected; }));
}

TEST(NimbraVerifyTest, TransportErrorGivesItsCode) {
    nimbra::resetNimbraKeys();
    Nimbra::initWithApiKey(std::string("k"));
    pf::RunLoopDriver driver;
    const int port = pf::unusedLoopbackPorts(1).at(0); // nothing listens there
    cloudtest::InfoKey domain(NimbraDomainManager::kNimbraDomainKey, "http://127.0.0.1:" + std::to_string(port));
    VerifyAKResponse response = NimbraImpl::newInstance()->verifyApiKeyRequest();
    EXPECT_NE(response.errorCode(), 0);
    EXPECT_NE(response.errorCode(), -1);
    EXPECT_TRUE(response.message());
    nimbra::resetNimbraKeys();
}

} // namespace
