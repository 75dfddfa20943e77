/*
 * Exercises URL loads, blocking and delegate-driven, against a local fake server: what goes out on
 * the wire, how replies and failures are reported, redirects, cancelling, time-outs, trust
 * decisions and the reuse of connections. In most asynchronous tests load() creates a connection,
 * lets the test install hooks, starts it and runs the main loop until the delegate has recorded a
 * finish or a failure. The recorder turns callbacks into a short list of names, so a test can
 * compare their order at once. Time is virtual and moves when the driver advances it, which lets
 * long time-outs be tested without waiting. Connection reuse is judged by the server's own
 * numbering of connections and requests.
 */
#include "platform/base/Clock.h"
#include "platform/base/RunLoop.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/String.h"
#include "platform/net/HTTPReadStream.h"
#include "platform/net/URL.h"
#include "platform/net/URLConnection.h"
#include "platform/net/URLErrors.h"
#include "platform/testing/CertificateAuthority.h"
#include "platform/testing/FakeHttpServer.h"
#include "platform/testing/LoopbackConnection.h"
#include "platform/testing/RunLoopDriver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

using pf::FakeHttpServer;
using pf::URLConnection;
using pf::URLRequest;

namespace {

// Records what a connection tells its delegate, and on which thread.
struct Recorder : pf::URLConnectionDelegate {
    // Names of the callbacks in order of arrival, with runs of data or progress calls folded into
    // one entry.
    std::vector<std::string> calls;
    std::shared_ptr<pf::HTTPURLResponse> response;
    std::string data;
    std::shared_ptr<pf::Error> error;
    // The running total from each progress call, unfolded, so a test can check that it never
    // falls.
    std::vector<long long> totals;
    long long expected = 0;
    bool offThread = false;
    // The thread that creates the recorder is the one on which all callbacks are expected.
    std::thread::id thread = std::this_thread::get_id();
    // Runs inside the response callback, which lets a test act on the connection, such as
    // cancelling it, from within its own delegate call.
    std::function<void(URLConnection&)> onResponse;

    void note(const char* call) {
        calls.push_back(call);
        // Once set it stays set, so a single callback on a wrong thread is still visible at the
        // end.
        offThread = offThread || std::this_thread::get_id() != thread;
    }
    void connectionDidReceiveResponse(URLConnection& c, const std::shared_ptr<pf::HTTPURLResponse>& r) override {
        note("response");
        response = r;
        // A new response starts a new body, so bytes from an earlier one never mix with it.
        data.clear();
        if (onResponse) onResponse(c);
    }
    void connectionDidReceiveData(URLConnection&, const std::string& bytes) override {
        // How many pieces a body arrives in depends on timing and size, so three data calls in a
        // row leave one "data" entry while all their bytes are kept.
        if (calls.empty() || calls.back() != "data") note("data");
        data += bytes;
    }
    void connectionDidSendBodyData(URLConnection&, long long, long long total, long long all) override {
        if (calls.empty() || calls.back() != "progress") note("progress");
        totals.push_back(total);
        expected = all;
    }
    void connectionDidFinishLoading(URLConnection&) override { note("finish"); }
    void connectionDidFailWithError(URLConnection&, const std::shared_ptr<pf::Error>& e) override {
        note("fail");
        error = e;
    }
    // Looks at the last entry alone: a list ending in "finish" or "fail" is done, while
    // {"response", "data"} is not.
    bool done() const { return !calls.empty() && (calls.back() == "finish" || calls.back() == "fail"); }
};

class URLConnectionTest : public ::testing::Test {
protected:
    pf::RunLoopDriver driver;
    FakeHttpServer server;

    std::shared_ptr<Recorder> load(const URLRequest& request, std::shared_ptr<URLConnection>* out = nullptr,
                                   const std::function<void(URLConnection&)>& setUp = nullptr) {
        auto recorder = std::make_shared<Recorder>();
        auto connection = URLConnection::create(request, recorder, false);
        // Hooks go in before start(), so they are in place when the load first needs them.
        if (setUp) setUp(*connection);
        connection->start();
        if (out) *out = connection;
        // EXPECT and not ASSERT, because googletest's ASSERT macros can only return from functions
        // that return void.
        EXPECT_TRUE(driver.runMainUntil([&] { return recorder->done(); }, 0));
        return recorder;
    }
    static URLRequest request(const std::string& url) { return URLRequest::requestWithURLString(url); }
};

// Compares the request byte for byte with what the server received, then checks the reply's
// fields.
TEST_F(URLConnectionTest, SynchronousPostSendsItsFieldsInOrderAndItsExactBody) {
    server.route("POST", "/post",
                 [](const FakeHttpServer::Request&) { return FakeHttpServer::Response::text(201, "made"); });
    URLRequest post = request(server.url("/post"));
    post.setHTTPMethod("POST");
    // The value comes first and the field name second, so this sets X-Second to "b".
    post.setValueForHTTPHeaderField("b", "X-Second");
    post.setValueForHTTPHeaderField("a", "X-First");
    post.setValueForHTTPHeaderField("B", "x-second"); // replaced in place
    // The length is given because the body holds a zero byte, at which a plain C string would
    // stop: nine characters up to "%20", the zero and "z" make 11, the same number as in
    // Content-Length below.
    std::string body("a=1&b=%20\0z", 11);
    post.setHTTPBody(body);
    std::shared_ptr<pf::HTTPURLResponse> response;
    std::shared_ptr<pf::Error> error;
    auto data = URLConnection::sendSynchronousRequest(post, &response, &error);
    ASSERT_TRUE(data) << (error ? error->description() : "");
    EXPECT_FALSE(error);
    EXPECT_EQ(*data, "made");
    ASSERT_TRUE(response);
    EXPECT_EQ(response->statusCode(), 201);
    EXPECT_EQ(response->mimeType(), "text/plain");
    EXPECT_EQ(response->textEncodingName(), "utf-8");
    // "made" is four bytes long.
    EXPECT_EQ(response->expectedContentLength(), 4);
    // The caller's fields follow Host in the order they were first set. X-Second keeps its place
    // and spelling but carries the later value "B", and the form Content-Type, which the test
    // never set, is added for the body.
    EXPECT_EQ(server.rawLog(), "POST /post HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.port()) +
                                   "\r\nX-Second: B\r\nX-First: a\r\n"
                                   "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 11\r\n\r\n" +
                                   body);
}

// Any complete HTTP reply counts as a result, even with status 404 or 500. Broken replies and
// failed connections yield an error and no data.
TEST_F(URLConnectionTest, SynchronousLoadsAnswerStatusesAndFailures) {
    server.route("/error", FakeHttpServer::Response::text(500, "boom"));
    FakeHttpServer::Response shortBody;
    shortBody.action = FakeHttpServer::Action::Raw;
    // Announces 100 bytes but sends the nine of "only this", so the body is cut short.
    shortBody.raw = "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nonly this";
    server.route("/short", shortBody);
    FakeHttpServer::Response cutChunks;
    cutChunks.action = FakeHttpServer::Action::Raw;
    // One whole chunk, but the zero-sized chunk that ends a chunked body never comes.
    cutChunks.raw = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n";
    server.route("/chunks", cutChunks);
    FakeHttpServer::Response reset;
    reset.action = FakeHttpServer::Action::Reset;
    server.route("/reset", reset);
    FakeHttpServer::Response garbage;
    garbage.action = FakeHttpServer::Action::Raw;
    // Bytes arrive, but they do not begin with an HTTP status line, so the error is about parsing
    // and not about a lost connection.
    garbage.raw = "SMTP ready\r\n\r\n";
    server.route("/garbage", garbage);
    const int closedPort = pf::unusedLoopbackPorts(1).at(0); // nothing listens there
    struct Case {
        std::string url;
        long errorCode; // 0: a reply
        int status;
        std::string body;
    } cases[] = {
        {server.url("/error"), 0, 500, "boom"},
        {server.url("/nowhere"), 0, 404, "not found"},
        {server.url("/short"), pf::kURLErrorBadServerResponse, 0, ""},
        {server.url("/chunks"), pf::kURLErrorBadServerResponse, 0, ""},
        {server.url("/reset"), pf::kURLErrorNetworkConnectionLost, 0, ""},
        {server.url("/garbage"), pf::kURLErrorCannotParseResponse, 0, ""},
        {"http://127.0.0.1:" + std::to_string(closedPort) + "/", pf::kURLErrorCannotConnectToHost, 0, ""},
        {"ftp://127.0.0.1/file", pf::kURLErrorUnsupportedURL, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        std::shared_ptr<pf::HTTPURLResponse> response;
        std::shared_ptr<pf::Error> error;
        auto data = URLConnection::sendSynchronousRequest(request(c.url), &response, &error);
        if (c.errorCode == 0) {
            ASSERT_TRUE(data) << error->description();
            ASSERT_TRUE(response);
            EXPECT_EQ(response->statusCode(), c.status);
            EXPECT_EQ(*data, c.body);
        } else {
            // Nothing partial is handed out: for /short nine bytes of body were sent, and still no
            // data is returned.
            EXPECT_FALSE(data);
            ASSERT_TRUE(error);
            EXPECT_EQ(error->domain(), pf::kURLErrorDomain);
            EXPECT_EQ(error->code(), c.errorCode) << error->description();
            // The error also names the URL that failed, exactly as it was requested.
            EXPECT_EQ(error->userInfo()->stringForKey(pf::kURLErrorFailingURLStringErrorKey)->utf8(), c.url);
        }
    }
}

// The blocking load runs on a thread of its own while this one moves the virtual clock, since a
// caller stuck in the load could not advance it.
TEST_F(URLConnectionTest, ASilentServerTimesOutAtTheRequestsTimeOutInVirtualTime) {
    FakeHttpServer::Response stall;
    stall.action = FakeHttpServer::Action::Stall;
    server.route("/silent", stall);
    URLRequest silent = request(server.url("/silent"));
    silent.setTimeoutInterval(30);
    double start = driver.now();
    // Atomic because this thread reads it while the loader may still be running. The error and the
    // failure time are plain because they are read only after join().
    std::atomic<bool> done{false};
    std::shared_ptr<pf::Error> error;
    double failedAt = 0;
    std::thread loader([&] {
        auto data = URLConnection::sendSynchronousRequest(silent, nullptr, &error);
        failedAt = pf::Clock::currentTime();
        done = true;
    });
    // The request has to reach the server first; only then is it the missing reply that is being
    // timed.
    ASSERT_TRUE(server.waitForRequests(1));
    driver.waitUntilIdle();
    // Half a second short of the 30 seconds set above, so the load must still be waiting.
    driver.advance(29.5);
    EXPECT_FALSE(done);
    // Exactly to the time-out, no further: the loader reads the clock after it wakes.
    driver.advance(0.5);
    loader.join();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), pf::kURLErrorTimedOut);
    // Measured on the virtual clock, which is why an exact match with start + 30 can be demanded.
    EXPECT_DOUBLE_EQ(failedAt, start + 30);
}

// Sends a large body and checks the order of callbacks, their thread and the byte counts reported
// along the way.
TEST_F(URLConnectionTest, AsynchronousLoadReportsProgressResponseDataAndFinishInOrder) {
    server.route("POST", "/upload", [](const FakeHttpServer::Request& r) {
        return FakeHttpServer::Response::text(200, "got " + std::to_string(r.body.size()));
    });
    URLRequest upload = request(server.url("/upload"));
    upload.setHTTPMethod("POST");
    upload.setValueForHTTPHeaderField("application/octet-stream", "Content-Type");
    // 3 * 1048576 + 17 = 3145745 bytes, so the reply should read "got 3145745".
    upload.setHTTPBody(std::string(3 * 1024 * 1024 + 17, 'u'));
    auto recorder = load(upload);
    // Repeated progress and data calls are folded by the recorder, so this fixes their order and
    // not their number.
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"progress", "response", "data", "finish"}));
    EXPECT_FALSE(recorder->offThread);
    ASSERT_FALSE(recorder->totals.empty());
    // Equal neighbours pass as well; what may not happen is a total that goes down.
    EXPECT_TRUE(std::is_sorted(recorder->totals.begin(), recorder->totals.end()));
    EXPECT_EQ(recorder->totals.back(), static_cast<long long>(upload.httpBody().size()));
    EXPECT_EQ(recorder->expected, static_cast<long long>(upload.httpBody().size()));
    EXPECT_EQ(recorder->data, "got " + std::to_string(upload.httpBody().size()));
    EXPECT_EQ(server.requests()[0].headers.get("Content-Type"), "application/octet-stream");
}

// A large body, however far the server runs ahead of the reader, reaches the delegate whole and in pieces of at
// most a quarter MiB and one socket read: what the connection holds for its reader stays bounded.
TEST_F(URLConnectionTest, ALargeBodyArrivesWholeInBoundedPieces) {
    constexpr size_t kBody = 5 * 1024 * 1024 + 3;
    std::string body(kBody, '\0');
    // The first term repeats every 256 bytes; the second shifts the pattern by one after each
    // 4093. Without that shift, a lost or doubled block of a multiple of 256 bytes in mid-body
    // would leave its surroundings looking right.
    for (size_t i = 0; i < kBody; ++i)
        body[i] = static_cast<char>((i * 7 + i / 4093) & 0xff);
    // Sizes are measured here, before the base recorder joins the pieces and folds the calls.
    struct Pieces : Recorder {
        size_t largest = 0;
        size_t count = 0;
        void connectionDidReceiveData(URLConnection& c, const std::string& bytes) override {
            largest = std::max(largest, bytes.size());
            ++count;
            Recorder::connectionDidReceiveData(c, bytes);
        }
    };
    struct Case {
        const char* name;
        bool chunked;
    };
    for (const Case& c : {Case{"with a length", false}, Case{"chunked", true}}) {
        SCOPED_TRACE(c.name);
        auto response = FakeHttpServer::Response::text(200, body);
        response.chunked = c.chunked;
        // Matters for the chunked case, where 5242883 bytes make 52 full chunks and one of 42883.
        response.chunkSize = 100000;
        const std::string path = std::string("/large-") + (c.chunked ? "chunked" : "plain");
        server.route(path, response);
        auto pieces = std::make_shared<Pieces>();
        // Built by hand because load() makes a plain Recorder, which does not measure pieces.
        auto connection = URLConnection::create(request(server.url(path)), pieces, false);
        connection->start();
        ASSERT_TRUE(driver.runMainUntil([&] { return pieces->done(); }, 0));
        EXPECT_EQ(pieces->calls, (std::vector<std::string>{"response", "data", "finish"}));
        // Compares inside EXPECT_TRUE, so a mismatch does not print two bodies of 5 MiB.
        EXPECT_TRUE(pieces->data == body);
        EXPECT_GT(pieces->count, 1u);
        // 320 KiB is the quarter MiB plus 64 KiB for the one read.
        EXPECT_LE(pieces->largest, size_t(320 * 1024));
    }
}

TEST_F(URLConnectionTest, AResetAfterTheHeadIsAnErrorNeverAShortBodyReportedAsFinished) {
    FakeHttpServer::Response cut;
    cut.action = FakeHttpServer::Action::RawThenReset;
    // Ten of the promised 1000 bytes go out before the reset. A reset is reported as a lost
    // connection, whereas the short body of /short in the synchronous test counts as a bad server
    // response.
    cut.raw = "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\npart of it";
    server.route("/cut", cut);
    auto recorder = load(request(server.url("/cut")));
    ASSERT_TRUE(recorder->error);
    EXPECT_EQ(recorder->calls.back(), "fail");
    EXPECT_EQ(std::count(recorder->calls.begin(), recorder->calls.end(), "finish"), 0);
    EXPECT_EQ(recorder->error->code(), pf::kURLErrorNetworkConnectionLost) << recorder->error->description();
}

// Cancels twice: first from inside a delegate callback, where the test also watches who still owns
// what, then from outside after part of the body has arrived.
TEST_F(URLConnectionTest, NothingIsCalledAfterCancel) {
    FakeHttpServer::Response half;
    // Sends the head and five of ten announced bytes, then goes quiet, so the load cannot finish
    // by itself and stays open to be cancelled.
    half.action = FakeHttpServer::Action::StallHead;
    half.headers.set("Content-Length", "10");
    half.body = "12345";
    server.route("/half", half);
    auto recorder = std::make_shared<Recorder>();
    std::weak_ptr<Recorder> weakRecorder = recorder;
    recorder->onResponse = [](URLConnection& c) { c.cancel(); };
    // The returned pointer is not kept, only watched, so the connection has to keep itself alive
    // while it loads.
    std::weak_ptr<URLConnection> weak = URLConnection::connectionWithRequest(request(server.url("/half")), recorder);
    // From here on the connection side is what keeps the recorder alive, so its expiry shows that
    // cancel() released it.
    recorder.reset();
    ASSERT_TRUE(driver.runMainUntil([&] { return weakRecorder.expired(); }, 0));
    // The connection let go of its delegate and of itself at cancel(); time passing brings no time-out.
    EXPECT_TRUE(weak.expired());
    // Twice the default time-out of 60 seconds, enough for a timer left running to go off.
    driver.advance(120);

    // This time the test holds on to the recorder, so any call that came after cancel() would be
    // written down.
    auto kept = std::make_shared<Recorder>();
    auto connection = URLConnection::connectionWithRequest(request(server.url("/half")), kept);
    ASSERT_TRUE(driver.runMainUntil([&] { return kept->data == "12345"; }, 0));
    connection->cancel();
    driver.advance(120);
    EXPECT_EQ(kept->calls, (std::vector<std::string>{"response", "data"}));
}

// Covers a redirect the hook turns down, a POST redirected to another path, and a redirect that
// leads back to itself.
TEST_F(URLConnectionTest, RedirectsAreOfferedToTheHookWhichMayRefuse) {
    server.route("/a", FakeHttpServer::Response::redirect(302, "/b"));
    server.route("/b", FakeHttpServer::Response::text(200, "B"));
    server.route("POST", "/form",
                 [](const FakeHttpServer::Request&) { return FakeHttpServer::Response::redirect(302, "/b"); });

    std::vector<std::string> offered;
    auto refused = load(request(server.url("/a")), nullptr, [&](URLConnection& c) {
        // Returning false refuses the redirect. The 302 then becomes the final response and the
        // load finishes normally, and the single request on the server shows that /b was not
        // fetched.
        c.setRedirectHook([&](URLConnection&, const URLRequest& next, const pf::HTTPURLResponse& redirect) {
            offered.push_back(next.url()->path() + " after " + std::to_string(redirect.statusCode()));
            return false;
        });
    });
    EXPECT_EQ(offered, std::vector<std::string>{"/b after 302"});
    ASSERT_TRUE(refused->response);
    EXPECT_EQ(refused->response->statusCode(), 302);
    EXPECT_EQ(refused->calls.back(), "finish");
    EXPECT_EQ(server.requestCount(), 1u);

    URLRequest post = request(server.url("/form"));
    post.setHTTPMethod("POST");
    post.setHTTPBody("x=1");
    auto followed = load(post);
    ASSERT_TRUE(followed->response);
    EXPECT_EQ(followed->response->statusCode(), 200);
    EXPECT_EQ(followed->response->url()->path(), "/b");
    EXPECT_EQ(followed->data, "B");
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    // The log now holds /a, /form and /b. After a 302 the POST goes on as a GET, without its body
    // and without the Content-Type that described it.
    EXPECT_EQ(requests[2].method, "GET");
    EXPECT_EQ(requests[2].body, "");
    EXPECT_FALSE(requests[2].headers.has("Content-Type"));

    server.route("/loop", FakeHttpServer::Response::redirect(307, "/loop"));
    auto looping = load(request(server.url("/loop")));
    ASSERT_TRUE(looping->error);
    EXPECT_EQ(looping->error->code(), pf::kURLErrorHTTPTooManyRedirects);
    // The loop costs 17 requests, the first one and 16 followed redirects; the next redirect ends
    // it with an error. With the three requests above that makes 20.
    EXPECT_EQ(server.requestCount(), 3u + 17u);
}

// Checks the defaults of a request, how its header fields merge, and what a response derives from
// its headers.
TEST(URLRequestTest, FieldsKeepTheirFirstPlaceAndRepliesAnnounceTheirBody) {
    URLRequest request = URLRequest::requestWithURLString("http://127.0.0.1/x");
    EXPECT_EQ(request.httpMethod(), "GET");
    EXPECT_EQ(request.timeoutInterval(), 60);
    EXPECT_EQ(request.cachePolicy(), pf::URLRequestCachePolicy::UseProtocolCachePolicy);
    request.setValueForHTTPHeaderField("gzip", "Accept-Encoding");
    request.setValueForHTTPHeaderField("1", "X-Id");
    // Names match whatever their case. Adding joins the new value to the old with a comma, so the
    // field becomes "gzip,deflate" under its first spelling and ahead of X-Id.
    request.addValueForHTTPHeaderField("deflate", "accept-encoding");
    EXPECT_EQ(request.allHTTPHeaderFields(), (pf::HTTPHeaders{{"Accept-Encoding", "gzip,deflate"}, {"X-Id", "1"}}));
    // Text that is no URL still gives a request, but one without a URL.
    EXPECT_FALSE(URLRequest::requestWithURLString("not a url").url());

    // The media type is lower-cased and cut from its parameters, while the charset loses its
    // quotes and keeps its case: "GBK" stays "GBK". A negative or non-numeric Content-Length
    // counts as unknown.
    struct Case {
        pf::HTTPHeaders fields;
        long long length;
        std::string mimeType;
        std::string encoding;
    } cases[] = {
        {{{"Content-Length", "12"}, {"Content-Type", "Application/JSON; Charset=\"GBK\""}},
         12,
         "application/json",
         "GBK"},
        {{{"Content-Length", "-4"}}, pf::HTTPURLResponse::kUnknownLength, "", ""},
        {{{"Content-Length", "many"}, {"Content-Type", "text/html"}},
         pf::HTTPURLResponse::kUnknownLength,
         "text/html",
         ""},
    };
    for (const auto& c : cases) {
        pf::HTTPURLResponse response(pf::URL::create("http://127.0.0.1/"), 200, c.fields);
        EXPECT_EQ(response.expectedContentLength(), c.length);
        EXPECT_EQ(response.mimeType(), c.mimeType);
        EXPECT_EQ(response.textEncodingName(), c.encoding);
    }
}

// The hook is a second opinion, asked when the certificate does not pass by itself. In the row
// with a trusted root and a refusing hook, the load succeeds and the hook is never called.
TEST_F(URLConnectionTest, ServersOfATestAuthorityAreTrustedOnlyWhenTrustedOrAcceptedByTheHook) {
    auto ca = pf::CertificateAuthority::create("Connection Test Root");
    ASSERT_TRUE(ca);
    FakeHttpServer::Options options;
    options.tls = true;
    auto identity = ca->issue("127.0.0.1", {}, {"127.0.0.1"});
    options.certificatePem = identity.certificatePem;
    options.privateKeyPem = identity.privateKeyPem;
    FakeHttpServer secure(options);
    secure.route("/s", FakeHttpServer::Response::text(200, "secret"));
    struct Case {
        const char* name;
        bool trustRoot;
        int hook; // -1 none, 0 refuses, 1 accepts
        long errorCode;
        // Counted apart from the outcome, because a refusing hook and no hook at all end in the
        // same error code.
        int hookCalls;
    } cases[] = {
        {"trusted authority", true, -1, 0, 0},
        {"trusted authority, hook not asked", true, 0, 0, 0},
        {"unknown authority", false, -1, pf::kURLErrorServerCertificateHasUnknownRoot, 0},
        {"unknown authority, hook refuses", false, 0, pf::kURLErrorServerCertificateHasUnknownRoot, 1},
        {"unknown authority, hook accepts", false, 1, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pf::HTTPReadStream::removeTrustedRootCertificates();
        if (c.trustRoot) pf::HTTPReadStream::addTrustedRootCertificate(ca->certificatePem());
        int calls = 0;
        auto recorder = load(request(secure.url("/s")), nullptr, [&](URLConnection& connection) {
            // Leaves the connection without a hook, which is a different case from a hook that
            // refuses.
            if (c.hook < 0) return;
            connection.setServerTrustHook([&](URLConnection&, const std::string& host, int port) {
                ++calls;
                EXPECT_EQ(host, "127.0.0.1");
                EXPECT_EQ(port, secure.port());
                return c.hook == 1;
            });
        });
        EXPECT_EQ(calls, c.hookCalls);
        if (c.errorCode == 0) {
            EXPECT_EQ(recorder->data, "secret");
            EXPECT_EQ(recorder->calls.back(), "finish");
        } else {
            ASSERT_TRUE(recorder->error);
            EXPECT_EQ(recorder->error->code(), c.errorCode);
            // The URL-level error wraps the lower-level one, so the original cause stays
            // available.
            ASSERT_TRUE(recorder->error->underlyingError());
        }
    }
    // This fixture has no clean-up of its own for roots, so the one added last is removed here
    // before other tests run.
    pf::HTTPReadStream::removeTrustedRootCertificates();
}

// Creating the connection succeeds even though its scheme cannot be loaded. The failure comes
// through the run loop, so the caller has its pointer before the delegate hears anything.
TEST_F(URLConnectionTest, AnUnsupportedURLFailsOnALaterPass) {
    auto recorder = std::make_shared<Recorder>();
    auto connection = URLConnection::connectionWithRequest(request("mailto:someone@example.com"), recorder);
    ASSERT_TRUE(connection);
    EXPECT_TRUE(recorder->calls.empty());
    driver.drainMain();
    ASSERT_TRUE(recorder->error);
    EXPECT_EQ(recorder->error->code(), pf::kURLErrorUnsupportedURL);
    // A request without any URL is different: no connection is made at all.
    EXPECT_FALSE(URLConnection::connectionWithRequest(URLRequest(), recorder));
}

} // namespace

// A reply read whole that allows keep-alive leaves its connection for the next load to the same server; a reply
// that forbids it, or a server that closes the idle connection, gives the next load a new connection.
TEST_F(URLConnectionTest, TheNextLoadTakesOverAKeptAliveConnectionOnlyWhenTheReplyAllowsIt) {
    struct Case {
        const char* name;
        // Changes just the first reply; the second is a plain one in each row.
        std::function<void(FakeHttpServer::Response&)> reply;
        bool reused;
    } cases[] = {
        {"keep-alive", [](FakeHttpServer::Response&) {}, true},
        {"chunked keep-alive", [](FakeHttpServer::Response& r) { r.chunked = true; }, true},
        {"Connection: close", [](FakeHttpServer::Response& r) { r.close = true; }, false},
        {"HTTP/1.0", [](FakeHttpServer::Response& r) { r.http10 = true; }, false},
        {"body until the end", [](FakeHttpServer::Response& r) { r.noContentLength = true; }, false},
        {"server closes the idle connection", [](FakeHttpServer::Response& r) { r.closeSilently = true; }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A server for each row keeps the counts below free of other rows' connections and leaves
        // none from elsewhere to take over.
        FakeHttpServer own;
        FakeHttpServer::Response first = FakeHttpServer::Response::text(200, "first");
        c.reply(first);
        own.route("/first", first);
        own.route("/second", FakeHttpServer::Response::text(200, "second"));
        auto one = load(request(own.url("/first")));
        EXPECT_EQ(one->calls, (std::vector<std::string>{"response", "data", "finish"}));
        EXPECT_EQ(one->data, "first");
        if (!c.reused) {
            // Without this wait the second load could start while the old connection still looks
            // open, and the row would test a race instead of a closed connection.
            ASSERT_TRUE(driver.runMainUntil([&] { return own.openConnectionCount() == 0; }, 0));
        }
        auto two = load(request(own.url("/second")));
        EXPECT_EQ(two->calls, (std::vector<std::string>{"response", "data", "finish"}));
        EXPECT_EQ(two->data, "second");
        auto requests = own.requests();
        ASSERT_EQ(requests.size(), 2u);
        // The server counts connections, and requests on each, from 1. Taken over, the second
        // request is number 2 on connection 1; otherwise it is number 1 on connection 2.
        EXPECT_EQ(requests[1].connection, c.reused ? 1 : 2);
        EXPECT_EQ(requests[1].indexOnConnection, c.reused ? 2 : 1);
        EXPECT_EQ(own.connectionCount(), c.reused ? 1 : 2);
    }
}

// Loads under way at once each have a connection of their own; later loads reuse those connections.
TEST_F(URLConnectionTest, LoadsAtOnceUseConnectionsOfTheirOwnWhichLaterLoadsReuse) {
    server.route("/p", FakeHttpServer::Response::text(200, "picture"));
    for (int round = 0; round < 3; ++round) {
        std::vector<std::shared_ptr<Recorder>> recorders;
        for (int i = 0; i < 3; ++i) {
            recorders.push_back(std::make_shared<Recorder>());
            // The result is dropped on purpose: the running load keeps its connection object alive
            // until it is done.
            URLConnection::connectionWithRequest(request(server.url("/p")), recorders.back());
        }
        ASSERT_TRUE(driver.runMainUntil(
            [&] { return std::all_of(recorders.begin(), recorders.end(), [](auto& r) { return r->done(); }); }, 0,
            20));
        for (const auto& r : recorders)
            EXPECT_EQ(r->data, "picture");
    }
    EXPECT_EQ(server.requestCount(), 9u);
    // Three rounds of three loads make nine requests, but the first round opens the connections
    // and the other two reuse them, so the count stays at three.
    EXPECT_EQ(server.connectionCount(), 3);
}

// A taken-over connection that the server closes as the load goes out (no byte of a reply) is left for a new
// connection, once: a load that fails on the new connection too fails.
TEST_F(URLConnectionTest, ALoadLostOnATakenOverConnectionIsSentOnceMoreOnANewOne) {
    server.route("/a", FakeHttpServer::Response::text(200, "a"));
    server.route("*", "/dropped", [](const FakeHttpServer::Request& r) {
        FakeHttpServer::Response response = FakeHttpServer::Response::text(200, "answered");
        // Answers only the first request on a connection and closes on any later one. A load that
        // takes over a used connection is thus lost, and its repeat on a new connection succeeds.
        if (r.indexOnConnection > 1) response.action = FakeHttpServer::Action::Close;
        return response;
    });
    FakeHttpServer::Response never;
    never.action = FakeHttpServer::Action::Close;
    server.route("/never", never);

    EXPECT_EQ(load(request(server.url("/a")))->data, "a");
    auto retried = load(request(server.url("/dropped")));
    // The delegate sees one ordinary load; the lost first attempt leaves no trace in the
    // callbacks.
    EXPECT_EQ(retried->calls, (std::vector<std::string>{"response", "data", "finish"}));
    EXPECT_EQ(retried->data, "answered");

    EXPECT_EQ(load(request(server.url("/a")))->data, "a");
    // Its path closes on every connection, so the taken-over one and the new one both fail and the
    // error reaches the delegate.
    auto failed = load(request(server.url("/never")));
    EXPECT_EQ(failed->calls, std::vector<std::string>{"fail"});
    ASSERT_TRUE(failed->error);
    EXPECT_EQ(failed->error->code(), pf::kURLErrorNetworkConnectionLost);

    // Pairs each path with the connection it came in on. /dropped shows up on 1 and again on 2,
    // /never on 2 and again on 3, and the lack of a third /never proves that the repeat happens
    // just once.
    std::vector<std::pair<std::string, int>> seen;
    for (const auto& r : server.requests())
        seen.emplace_back(r.path, r.connection);
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, int>>{
                        {"/a", 1}, {"/dropped", 1}, {"/dropped", 2}, {"/a", 2}, {"/never", 2}, {"/never", 3}}));
}
