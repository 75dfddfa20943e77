/*
 * Drives the social request operation and the shared API object against a loopback HTTP server,
 * checking both the bytes sent and the outcome handed back. A test registers a route or default
 * handler, starts a call that runs on the main operation queue, pumps the driver until the
 * recorded Outcome counts a call, then reads the server's request list. The first fixture mostly
 * builds operations directly; the second goes through the API object, keeps each request as
 * decoded form pairs and has a checker recompute the signature. Time moves through the driver, so
 * timeouts of minutes are tested without waiting. Configuration, stored sessions and the main
 * queue are shared objects, so sessions and settings must be in place before a call starts.
 */
#include "platform/base/Clock.h"
#include "platform/base/OperationQueue.h"
#include "platform/foundation/Array.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Literals.h"
#include "platform/net/HTTPReadStream.h"
#include "platform/net/URLErrors.h"
#include "platform/testing/CertificateAuthority.h"
#include "platform/testing/LoopbackConnection.h"
#include "platform/ui/graphics/UIImage.h"
#include "sdk/social/api/VDSocialAPIRequest.h"
#include "sdk/social/api/VDSocialRequestOperation.h"
#include "sdk/social/core/VDSocialError.h"
#include "sdk/social/tests/SocialTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace {

using pf::FakeHttpServer;
using socialtest::Outcome;

// No source image is needed: a null source with a size of 4 by 3 still gives an image that can be
// encoded. The cast drops const because the tests pass the image on as an ordinary mutable
// pointer.
std::shared_ptr<pf::UIImage> smallImage() {
    return std::const_pointer_cast<pf::UIImage>(VDSocialUtility::imageWithImageSimple(nullptr, pf::CGSize{4, 3}));
}

// Copies by explicit length, so zero bytes inside the data survive; null data gives an empty
// string.
std::string bytesOf(const std::shared_ptr<pf::Data>& data) {
    return data ? std::string(reinterpret_cast<const char*>(data->bytes()), data->length()) : std::string();
}

class SocialRequestTest : public ::testing::Test, public socialtest::SocialFixture {
protected:
    // Sends one request to its end and returns what the block recorded. A non-empty url is used as
    // it is and path is then ignored; otherwise path is resolved against the fixture's server.
    std::shared_ptr<Outcome> run(const std::string& path, const std::string& method,
                                 std::shared_ptr<const pf::Dictionary> params, const std::string& url = {}) {
        auto outcome = std::make_shared<Outcome>();
        // Kept in the member as well as in the queue, so a test can still ask about its state
        // after run has returned.
        operation = VDSocialRequestOperation::createRequestWithPlatformType(
            "sinaweibo", url.empty() ? server.url(path) : url, method, std::move(params),
            socialtest::recordInto(outcome));
        pf::OperationQueue::mainQueue()->addOperation(operation);
        // EXPECT rather than ASSERT, because gtest's fatal assertions need a function returning
        // void. After a timeout the caller therefore gets an outcome with zero calls.
        EXPECT_TRUE(driver.runMainUntil([&] { return outcome->calls > 0; }));
        // The wait above ends at the first call. Draining afterwards gives a second, unwanted call
        // the chance to arrive, which is what makes a check for exactly one call meaningful.
        driver.drainMain();
        return outcome;
    }
    // The operation of the latest run; the next run replaces it.
    std::shared_ptr<VDSocialRequestOperation> operation;
};

// Text fields come first and file parts last, each group in insertion order: title, pic, url goes
// out as title, url, pic. The body ends with the boundary and two dashes, with no line break after
// them.
TEST_F(SocialRequestTest, MultipartBodyByteForByte) {
    server.route("/up", FakeHttpServer::Response::text(200, R"({"ok":1})"));
    auto image = smallImage();
    auto params = pf::mutableDict({{"title", pf::str("标题")}, {"pic", image}, {"url", pf::str("http://v/1")}});
    auto outcome = run("/up", "POST", params);
    ASSERT_EQ(outcome->status, 0);
    ASSERT_EQ(server.requestCount(), 1u);
    auto request = server.requests()[0];
    // Spelled out instead of read from kBoundary, so a changed boundary fails here, while the next
    // test follows the constant.
    const std::string b = "3i2ndDfv2rTHiSisAbouNdArYfORhtTPEefj3";
    // Encoded a second time for comparison, so the test depends on the operation using the same
    // quality of 1.0 and on the encoder giving equal bytes for equal input.
    std::string jpeg = bytesOf(pf::UIImageJPEGRepresentation(image, 1.0));
    // FF D8 opens every JPEG stream. Checking it first keeps an empty or failed encoding from
    // slipping into the expected body.
    ASSERT_EQ(jpeg.substr(0, 2), "\xFF\xD8");
    std::string expected = "--" + b + "\r\n" + "Content-Disposition: form-data; name=\"title\"\r\n\r\n标题\r\n--" + b +
                           "\r\n" + "Content-Disposition: form-data; name=\"url\"\r\n\r\nhttp://v/1\r\n--" + b +
                           "\r\n" +
                           "Content-Disposition: form-data; name=\"pic\";filename=\"file.png\"\r\n"
                           "Content-Type: image/png\r\nContent-Transfer-Encoding: binary\r\n\r\n" +
                           jpeg + "\r\n--" + b + "--";
    EXPECT_EQ(request.body, expected);
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.headers.get("Content-Type"), "multipart/form-data; boundary=" + b);
    EXPECT_EQ(request.headers.get("User-Agent"), "Dadid Ovariv UVU");
}

// Calls the body generator directly, without a server. Raw data gets the file name "file" and the
// type content/unknown, and the text field t moves ahead of both data parts although it was
// inserted between them. One boundary line stands between neighbouring parts, and only the last
// part is followed by the closing one.
TEST_F(SocialRequestTest, DataPartsAndTwoFilePartsAreSeparated) {
    auto params = pf::mutableDict(
        {{"a", pf::Data::create(std::string("AB"))}, {"t", pf::str("x")}, {"b", pf::Data::create(std::string("CD"))}});
    const std::string b = VDSocialRequestOperation::kBoundary;
    std::string part = "Content-Transfer-Encoding: binary\r\n\r\n";
    EXPECT_EQ(VDSocialRequestOperation::generateFilePostBody(*params),
              "--" + b + "\r\nContent-Disposition: form-data; name=\"t\"\r\n\r\nx\r\n--" + b + "\r\n" +
                  "Content-Disposition: form-data; name=\"a\";filename=\"file\"\r\nContent-Type: content/unknown\r\n" +
                  part + "AB\r\n--" + b + "\r\n" +
                  "Content-Disposition: form-data; name=\"b\";filename=\"file\"\r\nContent-Type: content/unknown\r\n" +
                  part + "CD\r\n--" + b + "--");
}

TEST_F(SocialRequestTest, FormBodyHasNoContentTypeOfItsOwn) {
    server.route("/form", FakeHttpServer::Response::text(200, "{}"));
    auto params = pf::mutableDict({{"b", pf::str("x y&z")}, {"a", pf::str("1")}});
    // Only builds the request, so the header can be examined before the transport has had a chance
    // to add anything.
    auto request = VDSocialRequestOperation::getAlreadyRequestWithUrl(server.url("/form"), "POST", params);
    EXPECT_EQ(request.valueForHTTPHeaderField("Content-Type"), "");
    // A request with parameters gets 120 seconds; the one without parameters at the end of this
    // test keeps the default.
    EXPECT_EQ(request.timeoutInterval(), 120);
    EXPECT_EQ(request.cachePolicy(), pf::URLRequestCachePolicy::ReloadIgnoringLocalCacheData);
    auto outcome = run("/form", "POST", params);
    EXPECT_EQ(outcome->status, 0);
    auto sent = server.requests().at(0);
    // Fields keep insertion order, b before a, and are not sorted. A space becomes %20 rather than
    // a plus sign, and the ampersand inside the value becomes %26 so that it can't be read as a
    // separator.
    EXPECT_EQ(sent.body, "b=x%20y%26z&a=1");
    // The transport may supply a type of its own on the way out, so the test rules out multipart
    // without demanding an exact value.
    EXPECT_EQ(sent.headers.get("Content-Type").find("multipart"), std::string::npos);
    auto plain = VDSocialRequestOperation::getAlreadyRequestWithUrl(server.url("/form"), "GET", nullptr);
    EXPECT_EQ(plain.timeoutInterval(), pf::URLRequest::kDefaultTimeoutInterval);
    EXPECT_EQ(plain.valueForHTTPHeaderField("User-Agent"), "Dadid Ovariv UVU");
}

TEST_F(SocialRequestTest, GetQueriesTable) {
    // One capture serves the whole table, so rows that expect no message stand before the rows
    // that log one; after those, the message would still be found in the text.
    socialtest::LogCapture log;
    server.setDefaultHandler([](const FakeHttpServer::Request&) { return FakeHttpServer::Response::text(200, "{}"); });
    struct Case {
        std::string path;
        std::shared_ptr<pf::Dictionary> params;
        std::string target;
        bool logsFile;
    };
    // The first parameter is joined with a question mark, or with an ampersand when the address
    // already has a query: /g?x=1 plus a=1 gives /g?x=1&a=1. An image is dropped from a GET and
    // logged. If it was the only parameter, the bare question mark remains.
    const std::vector<Case> cases = {
        {"/g", pf::dict({{"a", pf::str("1")}, {"v", pf::str("a/b?c")}}), "/g?a=1&v=a%2Fb%3Fc", false},
        {"/g?x=1", pf::dict({{"a", pf::str("1")}}), "/g?x=1&a=1", false},
        {"/g", pf::dict({{"pic", smallImage()}, {"a", pf::str("!*'()")}}), "/g?a=%21%2A%27%28%29", true},
        {"/g", pf::dict({{"pic", smallImage()}}), "/g?", true},
    };
    std::size_t index = 0;
    for (const auto& c : cases) {
        auto outcome = run("", "GET", c.params, server.url(c.path));
        EXPECT_EQ(outcome->status, 0) << c.target;
        // Exactly one request per row. A mismatch stops the test, since back() would otherwise
        // show the request of an earlier row.
        ASSERT_EQ(server.requestCount(), ++index);
        EXPECT_EQ(server.requests().back().target, c.target);
        EXPECT_EQ(log.all().find("can not use GET to upload a file") != std::string::npos, c.logsFile) << c.target;
    }
}

// Each reply comes with HTTP status 200, so success or failure is decided by the body alone.
TEST_F(SocialRequestTest, RepliesTable) {
    struct Case {
        std::string reply;
        int status;
        long errorCode;     // when failing
        std::string domain; // when failing
        const char* kind;   // of the response when succeeding
    };
    // The mere presence of error_code in a top-level dictionary means failure, even with the value
    // 0, and a code sent as the string "21327" is read as a number. Inside an array the same key
    // means nothing. Text that is not JSON and an empty body both end as a parse error in the URL
    // domain.
    const std::vector<Case> cases = {
        {R"({"name":"n"})", 0, 0, "", "dict"},
        {R"([{"a":1},2])", 0, 0, "", "array"},
        {R"({"error_code":0,"error_msg":"zero"})", 1, 0, VDSocialError::kDomain, nullptr},
        {R"({"error_code":"21327","error_msg":"expired"})", 1, 21327, VDSocialError::kDomain, nullptr},
        {R"([{"error_code":5}])", 0, 0, "", "array"},
        {"<html>garbled</html>", 1, pf::kURLErrorCannotParseResponse, pf::kURLErrorDomain, nullptr},
        {"", 1, pf::kURLErrorCannotParseResponse, pf::kURLErrorDomain, nullptr},
    };
    for (const auto& c : cases) {
        // The same path is routed again in every round, so the server has to answer with the
        // latest reply.
        server.route("/r", FakeHttpServer::Response::text(200, c.reply));
        auto outcome = run("/r", "POST", pf::dict({{"a", pf::str("1")}}));
        EXPECT_EQ(outcome->calls, 1);
        EXPECT_EQ(outcome->status, c.status) << c.reply;
        EXPECT_EQ(outcome->platform, "sinaweibo");
        if (c.status == 0) {
            EXPECT_FALSE(outcome->error);
            // Failing rows hold a null kind, and building a std::string from null is undefined, so
            // it is read in this branch only.
            if (std::string(c.kind) == "dict") {
                EXPECT_TRUE(pf::is<pf::Dictionary>(outcome->response)) << c.reply;
            } else {
                EXPECT_TRUE(pf::is<pf::Array>(outcome->response)) << c.reply;
            }
        } else {
            EXPECT_FALSE(outcome->response) << c.reply;
            // Fatal, because the next two lines go through the pointer.
            ASSERT_TRUE(outcome->error) << c.reply;
            EXPECT_EQ(outcome->error->code(), c.errorCode) << c.reply;
            EXPECT_EQ(outcome->error->domain(), c.domain) << c.reply;
        }
        EXPECT_TRUE(operation->isFinished());
    }
}

TEST_F(SocialRequestTest, TransportFailureReachesTheBlock) {
    const int port = pf::unusedLoopbackPorts(1).at(0); // nothing listens there
    auto outcome = run("", "POST", pf::dict({{"a", pf::str("1")}}), "http://127.0.0.1:" + std::to_string(port) + "/x");
    EXPECT_EQ(outcome->status, 1);
    ASSERT_TRUE(outcome->error);
    // Only the domain is pinned; which code a refused connection gets is left open.
    EXPECT_EQ(outcome->error->domain(), pf::kURLErrorDomain);
    EXPECT_FALSE(outcome->response);
}

TEST_F(SocialRequestTest, CancelledOperationCallsNoBlock) {
    FakeHttpServer::Response stall;
    // The server takes the request and holds back its answer, so the operation stays in flight
    // until it is cancelled.
    stall.action = FakeHttpServer::Action::Stall;
    server.route("/slow", stall);
    auto outcome = std::make_shared<Outcome>();
    auto op = VDSocialRequestOperation::createRequestWithPlatformType(
        "qqweibo", server.url("/slow"), "POST", pf::dict({{"a", pf::str("1")}}), socialtest::recordInto(outcome));
    pf::OperationQueue::mainQueue()->addOperation(op);
    // Waiting for the server to see the request makes sure the cancel hits a running operation and
    // not one still in the queue.
    ASSERT_TRUE(driver.runMainUntil([&] { return server.requestCount() == 1; }));
    EXPECT_TRUE(op->isExecuting());
    op->cancel();
    // Checked without pumping the driver in between: cancel must change the state before it
    // returns.
    EXPECT_TRUE(op->isFinished());
    EXPECT_FALSE(op->isExecuting());
    // Goes well past the 120 second limit of a request with parameters, so a timer left running
    // after the cancel would show up as a call to the block.
    driver.advance(300);
    EXPECT_EQ(outcome->calls, 0);
}

TEST_F(SocialRequestTest, StalledRequestsTimeOutOnTheirOwnTimeTable) {
    FakeHttpServer::Response stall;
    stall.action = FakeHttpServer::Action::Stall;
    server.route("/stall", stall);
    struct Case {
        std::shared_ptr<pf::Dictionary> params;
        double timeout;
    };
    // The limit depends on the parameters: any given means 120 seconds, null means the URL
    // request's default, although both rows use POST.
    const std::vector<Case> cases = {{pf::dict({{"a", pf::str("1")}}), 120},
                                     {nullptr, pf::URLRequest::kDefaultTimeoutInterval}};
    std::size_t index = 0;
    for (const auto& c : cases) {
        auto outcome = std::make_shared<Outcome>();
        VDSocialAPIRequest::shareAPIRequest()->cancelRequest(); // nothing queued: nothing happens
        auto op = VDSocialRequestOperation::createRequestWithPlatformType(std::nullopt, server.url("/stall"), "POST",
                                                                          c.params, socialtest::recordInto(outcome));
        EXPECT_EQ(VDSocialAPIRequest::shareAPIRequest()->requestQueue(), pf::OperationQueue::mainQueue());
        pf::OperationQueue::mainQueue()->addOperation(op);
        // The clock is moved only once the request has arrived, so the limit is measured on a
        // running request. The server's count carries over from row to row, hence index + 1.
        ASSERT_TRUE(driver.runMainUntil([&] { return server.requestCount() == index + 1; }));
        // One second short of the limit nothing may have happened; the next two seconds cross it.
        // For the first row that is 119 and then 121 seconds.
        driver.advance(c.timeout - 1);
        EXPECT_EQ(outcome->calls, 0) << c.timeout;
        driver.advance(2);
        ++index;
        ASSERT_EQ(outcome->calls, 1) << c.timeout;
        EXPECT_EQ(outcome->status, 1);
        EXPECT_EQ(outcome->error->code(), pf::kURLErrorTimedOut);
        EXPECT_TRUE(op->isFinished());
    }
}

TEST_F(SocialRequestTest, CancelRequestCancelsTheQueuedCalls) {
    FakeHttpServer::Response stall;
    stall.action = FakeHttpServer::Action::Stall;
    server.route("/social/api/statistics/activate_widget", stall);
    auto outcome = std::make_shared<Outcome>();
    // This call makes its own operation, so the test holds no pointer to it and can reach it only
    // through cancelRequest and the main queue.
    VDSocialAPIRequest::shareAPIRequest()->statisticsActivateWithresult(socialtest::recordInto(outcome));
    ASSERT_TRUE(driver.runMainUntil([&] { return server.requestCount() == 1; }));
    VDSocialAPIRequest::shareAPIRequest()->cancelRequest();
    driver.advance(300);
    EXPECT_EQ(outcome->calls, 0);
    // Cancelled operations must also leave the queue, not merely stay silent.
    EXPECT_EQ(pf::OperationQueue::mainQueue()->operationCount(), 0u);
}

TEST_F(SocialRequestTest, PageFetchHandsBackTheRawBytesOverHTTPS) {
    auto ca = pf::CertificateAuthority::create("Social Test Root");
    ASSERT_TRUE(ca);
    auto identity = ca->issue("127.0.0.1", {}, {"127.0.0.1"});
    // The root has to be trusted before the fetch starts, or the handshake with the test
    // certificate would be refused. The setting is static and outlives this test unless it is
    // removed.
    pf::HTTPReadStream::addTrustedRootCertificate(ca->certificatePem());
    FakeHttpServer::Options options;
    options.tls = true;
    options.certificatePem = identity.certificatePem;
    options.privateKeyPem = identity.privateKeyPem;
    FakeHttpServer secure(options);
    // The body is deliberately not JSON. The ordinary request path turns such a reply into a parse
    // error, whereas a page fetch must succeed and return the bytes as Data.
    secure.route("/page", FakeHttpServer::Response::text(200, "<html>not json</html>"));
    auto outcome = std::make_shared<Outcome>();
    VDSocialAPIRequest::shareAPIRequest()->getWebDataWithUrl(secure.url("/page"), socialtest::recordInto(outcome));
    EXPECT_TRUE(driver.runMainUntil([&] { return outcome->calls > 0; }));
    // Stands ahead of the fatal assertions below, which would return early and leave the root
    // trusted for later tests.
    pf::HTTPReadStream::removeTrustedRootCertificates();
    EXPECT_EQ(outcome->status, 0) << (outcome->error ? outcome->error->description() : "");
    EXPECT_FALSE(outcome->platform);
    auto data = pf::as<pf::Data>(outcome->response);
    ASSERT_TRUE(data);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data->bytes()), data->length()), "<html>not json</html>");
    ASSERT_EQ(secure.requestCount(), 1u);
    EXPECT_TRUE(secure.requests()[0].tls);
    EXPECT_EQ(secure.requests()[0].target, "/page");
}

// The open API: signed calls checked by the service's own rules.
class SocialSigningTest : public ::testing::Test, public socialtest::SocialFixture {
protected:
    // Every request that has no route of its own is answered with the same small JSON reply and
    // recorded as name and value pairs, taken from the query for GET and from the body otherwise.
    // Without a question mark, find gives npos and npos + 1 wraps to 0, so the whole target is
    // parsed.
    SocialSigningTest() {
        server.setDefaultHandler([this](const FakeHttpServer::Request& request) {
            std::string text =
                request.method == "GET" ? request.target.substr(request.target.find('?') + 1) : request.body;
            // The handler and the test body both reach into sent, so either side takes the lock
            // first.
            std::lock_guard lock(mutex);
            sent.push_back(socialtest::formPairs(text));
            return FakeHttpServer::Response::text(200, R"({"ok":"1"})");
        });
        auto config = VDSocialConfig::currentConfig();
        config->apiKey = "the-api-key";
        config->supportPlatforms[kVDSAuthPlatform] = VDSocialConfig::fullAuthPlatforms();
        config->initStatisticsConfigWithComponentName("login_o", "2.3.1");
        // Longitude comes first here, as 116.4 can't be a latitude. The signed and unsigned calls
        // below expect a crd field because this is set.
        config->crd = "116.400000_39.900000_65.000000_1400000000.000000";
    }
    // The handler uses mutex and sent, which belong to this class and are destroyed before the
    // server in the base fixture. Stopping the server first keeps a late request from touching
    // dead members; draining then runs what is still waiting on the main queue.
    ~SocialSigningTest() override {
        server.stop();
        driver.drainMain();
    }
    // Starts one API call, waits for its block and returns the fields of the latest recorded
    // request. The handler records before it replies, so the fields are there once a successful
    // outcome arrives. The outcome itself is left in lastOutcome.
    std::vector<std::pair<std::string, std::string>> call(const std::function<void(VDSocialResult)>& start) {
        auto outcome = std::make_shared<Outcome>();
        start(socialtest::recordInto(outcome));
        EXPECT_TRUE(driver.runMainUntil([&] { return outcome->calls > 0; }));
        lastOutcome = outcome;
        std::lock_guard lock(mutex);
        return sent.empty() ? std::vector<std::pair<std::string, std::string>>{} : sent.back();
    }
    // Reduces the pairs to a set, so comparisons say which fields were sent but nothing about
    // their order or repetition.
    static std::set<std::string> names(const std::vector<std::pair<std::string, std::string>>& pairs) {
        std::set<std::string> set;
        for (const auto& pair : pairs) {
            set.insert(pair.first);
        }
        return set;
    }
    std::mutex mutex;
    // One entry per recorded request, in order of arrival; guarded by mutex.
    std::vector<std::vector<std::pair<std::string, std::string>>> sent;
    std::shared_ptr<Outcome> lastOutcome;
};

TEST_F(SocialSigningTest, SignedProfileCallPassesAndAnyChangedValueFails) {
    storeSession("sinaweibo", "sk-1", "secret-1");
    auto pairs = call([](VDSocialResult r) {
        VDSocialAPIRequest::shareAPIRequest()->getUserInfoWithPlatformType("sinaweibo", std::move(r));
    });
    EXPECT_EQ(server.requests().back().path, "/social/api/2.0/user/info");
    EXPECT_EQ(lastOutcome->status, 0);
    EXPECT_EQ(lastOutcome->platform, "sinaweibo");
    EXPECT_EQ(names(pairs),
              (std::set<std::string>{"cuid", "cua", "cut", "crd", "session_key", "timestamp", "encode", "sign"}));
    auto verdict = checker.check(pairs);
    ASSERT_TRUE(verdict.signedCall);
    EXPECT_TRUE(verdict.valid);
    auto config = VDSocialConfig::currentConfig();
    EXPECT_EQ(verdict.values["session_key"], "sk-1");
    EXPECT_EQ(verdict.values["cuid"], *config->cuid);
    EXPECT_EQ(verdict.values["cua"], *config->cua);
    EXPECT_EQ(verdict.values["crd"], *config->crd);
    char stamp[64];
    // 978307200 is the number of seconds from the start of 1970 to the start of 2001, which turns
    // the driver's clock into Unix time. The text must match to six decimals, so the clock may not
    // move between signing and this line.
    std::snprintf(stamp, sizeof stamp, "%f", driver.now() + 978307200.0);
    EXPECT_EQ(verdict.values["timestamp"], stamp);
    // Only "encode" goes as plain text.
    for (const auto& [name, value] : pairs) {
        if (name == "encode") {
            EXPECT_EQ(value, "base64");
        } else {
            EXPECT_EQ(value, VDSocialUtility::stringByEncodingData(verdict.values[name])) << name;
            // Together with the line above, this shows that the encoding really changed the value.
            EXPECT_NE(value, verdict.values[name]) << name;
        }
    }
    // Any changed value fails the check.
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        if (pairs[i].first == "encode") {
            continue;
        }
        // A fresh copy for each round, so exactly one field differs from the valid call.
        auto changed = pairs;
        // The change is made on the decoded value and then encoded again. The field stays well
        // formed, and the check fails because of its content and not its encoding. The sign field
        // gets the same treatment.
        changed[i].second = *VDSocialUtility::stringByEncodingData(verdict.values[pairs[i].first] + "x");
        EXPECT_FALSE(checker.check(changed).valid) << pairs[i].first;
    }
}

TEST_F(SocialSigningTest, PlatformWithoutACompleteSessionGoesUnsignedInPlainText) {
    // A session key without its secret is not enough to sign with. qqweibo has this half session,
    // and renren is given none in this test; both must fall back to the unsigned form.
    auto info = VDSocialUserInfo::create();
    info->storeTokenInfo(*pf::dict({{"access_token", pf::str("t")}, {"session_key", pf::str("only-key")}}));
    VDSocialUserVector::defaultUserVector()->updateUserInfo(info, "qqweibo");
    for (const char* platform : {"qqweibo", "renren"}) {
        auto pairs = call([platform](VDSocialResult r) {
            VDSocialAPIRequest::shareAPIRequest()->getUserInfoWithPlatformType(platform, std::move(r));
        });
        EXPECT_EQ(names(pairs), (std::set<std::string>{"cuid", "cua", "cut", "crd"})) << platform;
        auto verdict = checker.check(pairs);
        EXPECT_FALSE(verdict.signedCall);
        // An unsigned call has no encode field, so cuid must arrive exactly as configured.
        EXPECT_EQ(verdict.values["cuid"], *VDSocialConfig::currentConfig()->cuid);
    }
    // Without a coordinate "crd" is left out.
    VDSocialConfig::currentConfig()->crd.reset();
    auto pairs = call([](VDSocialResult r) {
        VDSocialAPIRequest::shareAPIRequest()->getUserInfoWithPlatformType("renren", std::move(r));
    });
    EXPECT_EQ(names(pairs), (std::set<std::string>{"cuid", "cua", "cut"}));
}

TEST_F(SocialSigningTest, BatchShareTakesSessionsInListOrderAndSkipsTheMissing) {
    // Stored in the opposite order to the platform list, so the expected "kr,kq" can come only
    // from the list. sinaweibo has no session here and drops out of session_keys.
    storeSession("qqweibo", "kq", "sq");
    storeSession("renren", "kr", "sr");
    std::vector<std::string> platforms = {"sinaweibo", "renren", "qqweibo"};
    auto pairs = call([&](VDSocialResult r) {
        VDSocialAPIRequest::shareAPIRequest()->multiplePlatformShareWithPlatformTypes(
            platforms, std::string("标题 & more"), std::string("http://v.example/1?a=b"), std::string("说明"),
            pf::str("http://img.example/p.jpg"), VDSocialLocation{39.5, 116.25, 10, 1}, std::move(r));
    });
    EXPECT_EQ(server.requests().back().path, "/social/api/2.0/share_batch");
    // The block still hears about every requested platform, including the one that was skipped for
    // lack of a session.
    EXPECT_EQ(lastOutcome->platform, "sinaweibo,renren,qqweibo");
    auto verdict = checker.check(pairs);
    ASSERT_TRUE(verdict.signedCall);
    EXPECT_TRUE(verdict.valid);
    EXPECT_EQ(verdict.values["session_keys"], "kr,kq");
    // Whole seconds with the fraction cut off, unlike the profile call, which sends six decimals.
    EXPECT_EQ(verdict.values["timestamp"], std::to_string(static_cast<long long>(driver.now() + 978307200.0)));
    EXPECT_EQ(verdict.values["title"], "标题 & more");
    EXPECT_EQ(verdict.values["url"], "http://v.example/1?a=b");
    EXPECT_EQ(verdict.values["content"], "说明");
    EXPECT_EQ(verdict.values["pic_url"], "http://img.example/p.jpg");
    // Both numbers are exact in binary, so the six printed decimals hold no rounding.
    EXPECT_EQ(verdict.values["lat"], "39.500000");
    EXPECT_EQ(verdict.values["long"], "116.250000");
    // Secrets in the other order make another signature.
    socialtest::OpenAPIChecker swapped;
    swapped.addSession("kr", "sq");
    swapped.addSession("kq", "sr");
    EXPECT_FALSE(swapped.check(pairs).valid);
}

TEST_F(SocialSigningTest, BatchShareWithoutAnySessionSignsWithAnEmptySecret) {
    checker.addSession("", "");
    // kaixin has no stored session, yet the batch call still goes out signed, whereas the profile
    // call drops its signature in that case.
    auto pairs = call([](VDSocialResult r) {
        VDSocialAPIRequest::shareAPIRequest()->multiplePlatformShareWithPlatformTypes(
            {"kaixin"}, std::nullopt, std::string("http://u"), std::string("c"), nullptr, std::nullopt, std::move(r));
    });
    auto verdict = checker.check(pairs);
    EXPECT_TRUE(verdict.valid);
    EXPECT_EQ(verdict.values["session_keys"], "");
    // A missing title leaves all three texts out.
    EXPECT_FALSE(verdict.values.count("url"));
    EXPECT_FALSE(verdict.values.count("content"));
}

TEST_F(SocialSigningTest, ShareWithAnImageGoesToTheUploadPathAsMultipart) {
    storeSession("sinaweibo", "sk", "ss");
    // The returned pairs are ignored: a multipart body is not a form string, so the checks below
    // search the raw request.
    call([](VDSocialResult r) {
        VDSocialAPIRequest::shareAPIRequest()->singlePlatformShareWithPlatformType(
            "sinaweibo", std::string("t"), std::string("u"), std::nullopt, smallImage(), std::nullopt, std::move(r));
    });
    auto request = server.requests().back();
    EXPECT_EQ(request.path, "/social/api/2.0/share/upload");
    // rfind with position 0 looks only at the start of the string, which makes this a test for the
    // prefix.
    EXPECT_EQ(request.headers.get("Content-Type").rfind("multipart/form-data; boundary=", 0), 0u);
    EXPECT_NE(request.body.find("name=\"pic\";filename=\"file.png\""), std::string::npos);
    // As in the form version, encode travels as plain text while title is encoded.
    EXPECT_NE(request.body.find("name=\"encode\"\r\n\r\nbase64\r\n"), std::string::npos);
    EXPECT_NE(request.body.find("name=\"title\"\r\n\r\n" + *VDSocialUtility::stringByEncodingData("t")),
              std::string::npos);
}

TEST_F(SocialSigningTest, UnsignedCallsSendTheirFieldsInOrder) {
    auto pairs = call([](VDSocialResult r) {
        VDSocialAPIRequest::shareAPIRequest()->convertThirdPlatformTokenWithPlatformType(
            "qqdenglu", std::string("qq-token"), std::string("open-id"), std::move(r));
    });
    EXPECT_EQ(server.requests().back().path, "/social/oauth/2.0/token");
    EXPECT_EQ(server.requests().back().method, "POST");
    EXPECT_EQ(lastOutcome->platform, "qqdenglu");
    // Must hold before begin() + 5 is formed, which would otherwise run past the end.
    ASSERT_GE(pairs.size(), 5u);
    // Only the first five fields and their order are fixed; whatever follows them is left open.
    std::vector<std::pair<std::string, std::string>> head(pairs.begin(), pairs.begin() + 5);
    EXPECT_EQ(head, (std::vector<std::pair<std::string, std::string>>{{"grant_type", "media_token"},
                                                                      {"client_id", "the-api-key"},
                                                                      {"media_type", "qqdenglu"},
                                                                      {"media_token", "qq-token"},
                                                                      {"media_uid", "open-id"}}));
    EXPECT_FALSE(checker.check(pairs).signedCall);

    pairs = call([](VDSocialResult r) { VDSocialAPIRequest::shareAPIRequest()->statisticsActivateWithresult(r); });
    EXPECT_EQ(server.requests().back().path, "/social/api/statistics/activate_widget");
    EXPECT_EQ(pairs.at(0), (std::pair<std::string, std::string>{"client_id", "the-api-key"}));
    EXPECT_FALSE(lastOutcome->platform);

    pairs = call([](VDSocialResult r) {
        VDSocialAPIRequest::shareAPIRequest()->getGeoPositionInfoWithLocation(VDSocialLocation{39.9, 116.4, 1, 1},
                                                                              std::move(r));
    });
    EXPECT_EQ(server.requests().back().path, "/geocoder/v2/");
    // The full list is compared, so an extra field fails too. Latitude precedes longitude here,
    // the reverse of crd.
    EXPECT_EQ(pairs, (std::vector<std::pair<std::string, std::string>>{{"location", "39.900000,116.400000"},
                                                                       {"pois", "0"},
                                                                       {"ak", VDSocialAPIRequest::kMapServiceKey},
                                                                       {"output", "json"}}));
}

} // namespace
