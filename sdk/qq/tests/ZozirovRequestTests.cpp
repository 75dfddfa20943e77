/*
 * Runs requests against a local HTTP server and compares what goes over the wire, byte for byte
 * where it matters, with what the delegate is told. Most tests go through run(), which connects,
 * waits for the recorder to be done and checks the loading flag on both sides. Replies are
 * replaced by giving the route a new response, and the cancel and timeout tests use a server that
 * never answers, with time advanced by the driver.
 */
#include <gtest/gtest.h>

#include "platform/foundation/Array.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Literals.h"
#include "platform/foundation/MutableDictionary.h"
#include "platform/foundation/String.h"
#include "platform/net/TextEncoding.h"
#include "platform/net/URLErrors.h"
#include "platform/testing/FakeHttpServer.h"
#include "platform/testing/RunLoopDriver.h"
#include "platform/ui/graphics/UIGraphics.h"
#include "platform/ui/graphics/UIImage.h"
#include "sdk/qq/DidovadOvovUdo_IOS/Common/ZozirovRequest/ZozirovRequest.h"

namespace {

using pf::dict;
using pf::FakeHttpServer;
using pf::str;

// Keeps the order of the callbacks in events and the latest payload in the other fields. Either
// ending, failure or load, sets done, which is what run() waits for.
class Recorder : public ZozirovRequestDelegate {
public:
    std::vector<std::string> events;
    pf::Id result;
    std::string raw;
    std::shared_ptr<pf::Error> error;
    // Stays true after an ending. A test that runs a second request on the same recorder must
    // reset it first, or the wait would end at once.
    bool done = false;

    void requestLoading(ZozirovRequest&) override { events.push_back("loading"); }
    void requestDidReceiveResponse(ZozirovRequest&, const std::shared_ptr<pf::HTTPURLResponse>&) override {
        events.push_back("response");
    }
    // The request asks this before it reports, so the recorder has to say yes here and in
    // respondsToDidLoad for the endings to reach it.
    bool respondsToDidFailWithError() const override { return true; }
    void requestDidFailWithError(ZozirovRequest&, const std::shared_ptr<pf::Error>& e) override {
        events.push_back("fail");
        error = e;
        done = true;
    }
    bool respondsToDidLoad() const override { return true; }
    void requestDidLoad(ZozirovRequest&, const pf::Id& r, const std::string& data) override {
        events.push_back("load");
        result = r;
        raw = data;
        done = true;
    }
    void requestDidLoadRawResponse(ZozirovRequest&, const std::string&) override { events.push_back("raw"); }
    int sentTotal = 0;
    int sentExpected = 0;
    // Each call overwrites the totals, so after the request they hold the last progress reported.
    void requestDidSendBodyData(ZozirovRequest&, int, int total, int expected) override {
        sentTotal = total;
        sentExpected = expected;
    }
};

std::shared_ptr<const pf::UIImage> smallImage() {
    // The image has to be taken between begin and end, while the context is current.
    pf::UIGraphicsBeginImageContext(pf::CGSizeMake(4, 4));
    auto image = pf::UIGraphicsGetImageFromCurrentImageContext();
    pf::UIGraphicsEndImageContext();
    return image;
}

pf::Id asId(const std::shared_ptr<const pf::UIImage>& image) {
    // Dictionary values are non-const objects, so const is cast away to pass the image as a
    // parameter.
    return std::const_pointer_cast<pf::UIImage>(image);
}

class ZozirovRequestTest : public ::testing::Test {
protected:
    pf::RunLoopDriver driver;
    FakeHttpServer server;
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();

    void SetUp() override { server.route("/r", FakeHttpServer::Response::text(200, "{\"ret\":0}")); }

    // Sends one request and returns after it has ended. Loading must be true right after connect()
    // and false once the ending has been reported, whether that was a load or a failure.
    std::shared_ptr<ZozirovRequest> run(const std::string& method, const std::string& url,
                                        const std::shared_ptr<pf::Dictionary>& params) {
        auto request = ZozirovRequest::getRequestWithParams(params, method, recorder, url);
        request->connect();
        EXPECT_TRUE(request->loading());
        EXPECT_TRUE(driver.runMainUntil([&] { return recorder->done; }, 0));
        EXPECT_FALSE(request->loading());
        return request;
    }
    // A GET to a server that reads the request and never answers, once the server has it.
    std::shared_ptr<ZozirovRequest> startSilent() {
        FakeHttpServer::Response stall;
        stall.action = FakeHttpServer::Action::Stall;
        server.route("/slow", stall);
        auto request = ZozirovRequest::getRequestWithParams(dict({}), "GET", recorder, server.url("/slow"));
        request->connect();
        // Waits until the server has the request, so that a cancel or a timeout meets one that is
        // really under way. The count must be exactly 1, so this has to be the test's first
        // request.
        EXPECT_TRUE(driver.runMainUntil([&] { return server.requestCount() == 1; }, 0));
        driver.waitUntilIdle();
        return request;
    }
    // The start of the raw request as expected on the wire. Extra must bring the remaining headers
    // and the blank line itself.
    std::string head(const std::string& requestLine, const std::string& extra = "") {
        return requestLine + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.port()) +
               "\r\nUser-Agent: VarazozArudori\r\n" + extra;
    }
};

TEST_F(ZozirovRequestTest, GetJoinsAnExistingQueryAndLeavesImagesOut) {
    // The address already has a query, so the parameters are joined on with "&" instead of a
    // second "?". Values are percent-encoded ("x y&z" becomes x%20y%26z), and the image and the
    // data object are skipped.
    run("GET", server.url("/r?a=1"),
        dict(
            {{"b", str("x y&z")}, {"picture", asId(smallImage())}, {"data", pf::Data::create("zz")}, {"c", str("@")}}));
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, "/r?a=1&b=x%20y%26z&c=%40");
    EXPECT_EQ(server.rawLog().substr(0, server.rawLog().find("\r\n")), "GET /r?a=1&b=x%20y%26z&c=%40 HTTP/1.1");
    EXPECT_EQ(requests[0].headers.get("User-Agent"), "VarazozArudori");
    EXPECT_EQ(recorder->events, (std::vector<std::string>{"loading", "response", "raw", "load"}));
    EXPECT_TRUE(recorder->result->isEqual(*dict({{"ret", pf::num(0)}})));

    recorder->done = false;
    run("GET", server.url("/r"), dict({}));
    // Even without parameters the question mark is added.
    EXPECT_EQ(server.requests()[1].target, "/r?");
}

TEST_F(ZozirovRequestTest, FormPostOfStringsAndTheCookie) {
    run("POST", server.url("/r"), dict({{"skey", str("@k")}, {"uin", str("123")}, {"t", str("a=b")}}));
    auto request = server.requests().at(0);
    // The body carries the encoded values, but the cookie below has skey and uin as they were
    // given: "%40k" here against "@k" there.
    EXPECT_EQ(request.body, "skey=%40k&uin=123&t=a%3Db");
    EXPECT_EQ(request.headers.get("Cookie"), "_uin=123;_oskey=@k");
    EXPECT_EQ(request.headers.get("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(server.rawLog(),
              head("POST /r", "Cookie: _uin=123;_oskey=@k\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                              "Content-Length: 25\r\n\r\nskey=%40k&uin=123&t=a%3Db"));

    recorder->done = false;
    // The cookie needs both values: it is left out when uin is empty, and also when uin is
    // missing, as in the request after this one.
    run("POST", server.url("/r"), dict({{"skey", str("k")}, {"uin", str("")}}));
    EXPECT_FALSE(server.requests().at(1).headers.has("Cookie"));
    recorder->done = false;
    run("GET", server.url("/r"), dict({{"skey", str("k")}}));
    EXPECT_FALSE(server.requests().at(2).headers.has("Cookie"));
}

TEST_F(ZozirovRequestTest, MultipartPostOfAFieldAndAnImage) {
    auto image = smallImage();
    // The request is expected to encode images at quality 0.4. Encoding the same image here gives
    // the bytes to look for in the body.
    std::string jpeg(pf::UIImageJPEGRepresentation(image, 0.4)->view());
    // The boundary is constant, which lets the whole body be compared as one string.
    const std::string boundary = "od2ER5ioefd682HE14eh2n82n9M7rEu2nH85XQY1";
    run("POST", server.url("/r"), dict({{"title", str("t1")}, {"img", asId(image)}}));
    auto request = server.requests().at(0);
    EXPECT_EQ(request.headers.get("Content-Type"), "multipart/form-data; boundary=" + boundary);
    EXPECT_EQ(request.body, "--" + boundary + "\r\nContent-Disposition: form-data; name=\"title\"\r\n\r\nt1\r\n--" +
                                boundary +
                                "\r\nContent-Disposition: form-data; name=\"img\"; filename=\"picture\"\r\n"
                                "Content-Type: image/jpeg\r\n\r\n" +
                                jpeg + "\r\n--" + boundary + "--\r\n");
    // The progress counts the whole multipart body, boundaries and part headers included, and ends
    // with sent equal to expected.
    EXPECT_EQ(recorder->sentTotal, static_cast<int>(request.body.size()));
    EXPECT_EQ(recorder->sentExpected, static_cast<int>(request.body.size()));

    // A "filename" string renames the file part and is no field; names holding CR, LF or a quote are encoded.
    recorder->done = false;
    // A data object goes out as a file part as well, its bytes unchanged and labelled image/jpeg.
    run("POST", server.url("/r"),
        dict({{"filename", str("a\"b.jpg")}, {"x\r\ny\"", str("v")}, {"d", pf::Data::create("raw")}}));
    EXPECT_EQ(server.requests().at(1).body,
              "--" + boundary + "\r\nContent-Disposition: form-data; name=\"x%0D%0Ay%22\"\r\n\r\nv\r\n--" + boundary +
                  "\r\nContent-Disposition: form-data; name=\"d\"; filename=\"a%22b.jpg\"\r\n"
                  "Content-Type: image/jpeg\r\n\r\nraw\r\n--" +
                  boundary + "--\r\n");
}

TEST_F(ZozirovRequestTest, Replies) {
    std::string gbText;
    // The Chinese text is encoded as GB18030, so the last row tests a reply whose bytes are not
    // UTF-8.
    ASSERT_TRUE(pf::TextEncoding::fromIANAName("GB18030")->encode("{\"msg\":\"中文\"}", &gbText));
    struct Case {
        std::string body;
        pf::Id result;  // nullptr: no object
        long errorCode; // 0: no error
    };
    // A bare true is wrapped as a dictionary, while a bare false is an error. Code 10000 stands in
    // when the reply has no error_code, otherwise that code is passed on, here 110. Text that is
    // not JSON counts as loaded, with no object and no error.
    const Case cases[] = {
        {"true", dict({{"result", str("true")}}), 0},
        {"false", nullptr, 10000},
        {"{\"error\":\"bad\"}", nullptr, 10000},
        {"{\"error_code\":110,\"m\":1}", nullptr, 110},
        {"{\"ret\":1,\"msg\":\"m\",\"error_msg\":\"e\"}", nullptr, 10000},
        {"[1,2]", pf::arr({pf::num(1), pf::num(2)}), 0},
        {"not json", nullptr, 0},
        {gbText, dict({{"msg", str("中文")}}), 0},
    };
    for (const Case& c : cases) {
        server.route("/r", FakeHttpServer::Response::text(200, c.body));
        // A new recorder for each row clears done, the error and the result together; run() picks
        // up whichever is current.
        recorder = std::make_shared<Recorder>();
        run("GET", server.url("/r"), dict({}));
        if (c.errorCode) {
            ASSERT_TRUE(recorder->error) << c.body;
            EXPECT_EQ(recorder->error->domain(), "zozirovErrDomain");
            EXPECT_EQ(recorder->error->code(), c.errorCode) << c.body;
            EXPECT_EQ(recorder->events.back(), "fail");
        } else {
            EXPECT_EQ(recorder->events.back(), "load") << c.body;
            // The raw text is handed over as received, so the GB18030 row expects its original
            // bytes although the result is decoded.
            EXPECT_EQ(recorder->raw, c.body);
            if (c.result) {
                ASSERT_TRUE(recorder->result) << c.body;
                EXPECT_TRUE(recorder->result->isEqual(*c.result)) << c.body;
            } else {
                EXPECT_FALSE(recorder->result) << c.body;
            }
        }
    }
    EXPECT_TRUE(recorder->error == nullptr);
}

TEST_F(ZozirovRequestTest, ServerErrorTexts) {
    // The parser can be called directly, without connecting or setting a delegate.
    ZozirovRequest request;
    std::shared_ptr<pf::Error> error;
    EXPECT_FALSE(request.parseJsonResponse("false", &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->userInfo()->textForKey("error_msg"), "This operation can not be completed");
    // Cleared so that the check further down sees the error of the second call and not the one
    // left from the first.
    error.reset();
    auto reply = pf::as<pf::Dictionary>(request.parseJsonResponse("{\"error_code\":110}", &error));
    EXPECT_FALSE(reply);
    // The server's dictionary becomes the error's user information unchanged.
    EXPECT_TRUE(error->userInfo()->isEqual(*dict({{"error_code", pf::num(110)}})));
    // Without a place for the error, server error dictionaries come back.
    EXPECT_TRUE(request.parseJsonResponse("{\"error_code\":110}", nullptr));
}

TEST_F(ZozirovRequestTest, CancelBeforeTheReplySilencesTheDelegate) {
    auto request = startSilent();
    request->cancel();
    EXPECT_FALSE(request->loading());
    // Goes well past the sixty-second limit, so the check also rules out a late timeout report
    // from the cancelled request.
    driver.advance(120);
    EXPECT_EQ(recorder->events, (std::vector<std::string>{"loading"}));
}

TEST_F(ZozirovRequestTest, ASilentServerFailsAtSixtySecondsOfVirtualTime) {
    auto request = startSilent();
    // The two steps enclose the limit: nothing has been reported at 59.5 s, and the timeout has
    // arrived by 60.5 s.
    driver.advance(59.5);
    EXPECT_FALSE(recorder->done);
    driver.advance(1);
    ASSERT_TRUE(recorder->error);
    EXPECT_EQ(recorder->error->domain(), pf::kURLErrorDomain);
    EXPECT_EQ(recorder->error->code(), pf::kURLErrorTimedOut);
    EXPECT_FALSE(request->loading());
}

} // namespace
