/*
 * Checks how HTRequest opens, keeps, retries and gives up connections, and how timeouts, TLS,
 * proxy scripts and the activity indicator follow from that. The tests route canned replies on
 * fake servers, start a request, and compare what the delegate, the request and the server's
 * counters say. Where an ending depends on time, the test moves the driver's virtual clock by
 * hand, and drains the main queue or runs it until a condition holds before it looks at the
 * results. The delegate is a fixture member that remembers what happened to it, so a test that
 * checks it for a further request must put in a new one first.
 */
#include "http/HTRequest.h"
#include "http/tests/HTTestSupport.h"
#include "platform/net/HTTPReadStream.h"
#include "platform/net/NetErrors.h"
#include "platform/testing/CertificateAuthority.h"

#include <sys/stat.h>

using pf::FakeHttpServer;

namespace {

class HTRequestConnectionTest : public HTTestBase {
protected:
    // A reply that is never sent, which leaves the request open until a timeout or a cancel ends
    // it.
    static FakeHttpServer::Response stall() {
        FakeHttpServer::Response r;
        r.action = FakeHttpServer::Action::Stall;
        return r;
    }
    // Starts the request and waits until the server holds `requests` requests, without moving virtual time.
    void startAndWait(const std::shared_ptr<HTRequest>& r, size_t requests = 1) {
        // Starting by hand instead of through run() matters here, because a stalled request has no
        // end to wait for.
        r->startAsynchronous();
        // The count is the server's total so far, not that of this request, so a caller that has
        // already used the server must add the earlier requests. ASSERT_TRUE returns only from
        // this helper, which therefore has to be void; the calling test carries on after a
        // failure.
        ASSERT_TRUE(server.waitForRequests(requests));
        // Work set off by the start settles before the caller moves the clock, so the first
        // advance counts against a request that is already waiting.
        driver.waitUntilIdle();
    }
};

TEST_F(HTRequestConnectionTest, KeepAliveServerGetsOneConnectionAndClosingServerTwo) {
    FakeHttpServer::Response closing = FakeHttpServer::Response::text(200, "bye");
    closing.close = true;
    struct Case {
        const char* name;
        FakeHttpServer::Response response;
        int connections;
        // True in both rows on purpose: the ID belongs to the record kept for the server, not to
        // one socket. With "Connection: close" the server sees two connections while both requests
        // report the same ID.
        bool sameRecord;
    } cases[] = {
        {"keep-alive", FakeHttpServer::Response::text(200, "hi"), 1, true},
        {"Connection: close", closing, 2, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A server for each case makes connectionCount() start from zero, so the expected 1 or 2
        // needs no offset.
        FakeHttpServer local;
        local.route("/r", c.response);
        long ids[2];
        for (int i = 0; i < 2; ++i) {
            delegate = std::make_shared<RecordingDelegate>();
            auto r = HTRequest::requestWithURL(pf::URL::create(local.url("/r")));
            r->setDelegate(delegate);
            ASSERT_TRUE(run(r));
            ASSERT_TRUE(delegate->finished) << errorText(r);
            ids[i] = r->connectionID();
        }
        EXPECT_EQ(local.connectionCount(), c.connections);
        EXPECT_EQ(ids[0] == ids[1], c.sameRecord);
        // The records outlive the requests that used them, so they are dropped before the next
        // case brings up its own server.
        HTRequest::resetPersistentConnectionsForTesting();
    }
}

// Both servers have the same host and the same path and differ only in the port, so a record
// looked up by host alone would make the two IDs equal.
TEST_F(HTRequestConnectionTest, OtherPortsGetTheirOwnRecord) {
    FakeHttpServer other;
    server.route("/a", FakeHttpServer::Response::text(200, "a"));
    other.route("/a", FakeHttpServer::Response::text(200, "a"));
    auto first = make("/a");
    ASSERT_TRUE(run(first));
    delegate = std::make_shared<RecordingDelegate>();
    auto second = HTRequest::requestWithURL(pf::URL::create(other.url("/a")));
    second->setDelegate(delegate);
    ASSERT_TRUE(run(second));
    EXPECT_NE(first->connectionID(), second->connectionID());
    // This is an absolute count, so the test relies on no records being left when it starts.
    EXPECT_EQ(HTRequest::persistentConnectionCount(), 2u);
}

TEST_F(HTRequestConnectionTest, SilentServerTimesOutWithinTheBounds) {
    // The last activity is the opening, or for a body the first status tick that sees its bytes written.
    struct Case {
        const char* name;
        std::string body;
        // Virtual seconds from the start to the last activity, which is where the limit begins to
        // count.
        double lastActivity;
        // The time allowed after the last activity: 10 s without a body and 15 s with the small
        // one.
        double limit;
    } cases[] = {{"no body", "", 0, 10.0}, {"small body, all sent", "payload", 0.25, 15.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeHttpServer local;
        local.route("/silent", stall());
        delegate = std::make_shared<RecordingDelegate>();
        auto r = HTRequest::requestWithURL(pf::URL::create(local.url("/silent")));
        r->setDelegate(delegate);
        if (!c.body.empty()) r->appendPostData(c.body);
        r->startAsynchronous();
        ASSERT_TRUE(local.waitForRequests(1));
        driver.waitUntilIdle();
        // The clock stops exactly on the limit, at 0 + 10 = 10 s or 0.25 + 15 = 15.25 s, and the
        // request must still be open there.
        driver.advance(c.lastActivity + c.limit);
        driver.drainMain();
        EXPECT_FALSE(delegate->done()) << "timed out too early";
        // One more quarter second, to 10.25 s or 15.5 s, is enough to end it. The two checks
        // together pin the timeout to a window of 0.25 s.
        driver.advance(0.25);
        driver.drainMain();
        ASSERT_TRUE(delegate->failed) << "timed out too late";
        EXPECT_EQ(errorCode(r), HTRequestTimedOutErrorType);
        EXPECT_EQ(errorText(r), "The request timed out");
    }
}

TEST_F(HTRequestConnectionTest, ZeroTimeOutNeverTimesOut) {
    server.route("/silent", stall());
    auto r = make("/silent");
    // Zero switches the timeout off; it does not mean that the request expires at once.
    r->setTimeOutSeconds(0);
    startAndWait(r);
    // Twelve times the 10 s after which a request without a body would otherwise have timed out.
    driver.advance(120);
    driver.drainMain();
    EXPECT_FALSE(delegate->done());
    r->cancel();
    // The delegate hears of the cancel through the main queue, so the queue has to run before the
    // error is checked.
    ASSERT_TRUE(driver.runMainUntil([&] { return delegate->done(); }, 0));
    EXPECT_EQ(errorCode(r), HTRequestCancelledErrorType);
}

TEST_F(HTRequestConnectionTest, RetriesOnTimeOutBeforeFailing) {
    server.route("/silent", stall());
    auto r = make("/silent");
    // Two retries come on top of the first try, so the server ends up with three requests.
    r->setNumberOfTimesToRetryOnTimeout(2);
    startAndWait(r);
    // The variable is the server's request total to wait for. It starts at 2 because
    // startAndWait() has already seen the first request, and 10.25 s of silence brings on the next
    // one.
    for (size_t attempt = 2; attempt <= 3; ++attempt) {
        driver.advance(10.25);
        ASSERT_TRUE(server.waitForRequests(attempt));
        // The new attempt has to be waiting before the clock moves again, or part of the next
        // 10.25 s would not count against it.
        driver.waitUntilIdle();
    }
    // The third silence finds no retries left, so this time the timeout reaches the delegate.
    driver.advance(10.25);
    driver.drainMain();
    ASSERT_TRUE(delegate->failed);
    EXPECT_EQ(errorCode(r), HTRequestTimedOutErrorType);
    EXPECT_EQ(r->retryCount(), 2);
    EXPECT_EQ(server.requestCount(), 3u);
}

TEST_F(HTRequestConnectionTest, DeadPooledConnectionIsRetriedOnceOnANewOne) {
    // The second request on a kept connection finds it closed by the server.
    server.route("*", "/flaky", [](const FakeHttpServer::Request& req) {
        // The index starts at 1 on every connection. The first request is answered as number 1;
        // the second reuses that connection as number 2 and is cut off; its retry is number 1 on a
        // new connection and succeeds. That gives one retry and two connections.
        if (req.indexOnConnection == 2) {
            FakeHttpServer::Response gone;
            gone.action = FakeHttpServer::Action::Close;
            return gone;
        }
        return FakeHttpServer::Response::text(200, "fine");
    });
    auto first = make("/flaky");
    ASSERT_TRUE(run(first));
    delegate = std::make_shared<RecordingDelegate>();
    auto second = make("/flaky");
    ASSERT_TRUE(run(second));
    ASSERT_TRUE(delegate->finished) << errorText(second);
    EXPECT_EQ(second->retryCount(), 1);
    EXPECT_EQ(server.connectionCount(), 2);
    EXPECT_EQ(second->responseString(), "fine");

    // A connection that dies every time fails after the one retry.
    FakeHttpServer::Response gone;
    gone.action = FakeHttpServer::Action::Close;
    server.route("/dead", gone);
    delegate = std::make_shared<RecordingDelegate>();
    auto third = make("/dead");
    // A true result from run() means that the request ended, not that it succeeded, so it is
    // asserted for failing requests too.
    ASSERT_TRUE(run(third));
    ASSERT_TRUE(delegate->failed);
    EXPECT_EQ(errorCode(third), HTConnectionFailureErrorType);
    ASSERT_TRUE(third->error()->underlyingError());
    // The outer code names only the kind of failure; the lost connection itself is found in the
    // underlying error.
    EXPECT_EQ(third->error()->underlyingError()->code(), pf::kCFURLErrorNetworkConnectionLost);
}

TEST_F(HTRequestConnectionTest, SelfSignedCertificateFailsUnlessValidationIsOff) {
    FakeHttpServer secure(FakeHttpServer::selfSignedTLS());
    secure.route("/s", FakeHttpServer::Response::text(200, "secure"));
    auto strict = HTRequest::requestWithURL(pf::URL::create(secure.url("/s")));
    strict->setDelegate(delegate);
    ASSERT_TRUE(run(strict));
    ASSERT_TRUE(delegate->failed);
    EXPECT_EQ(errorCode(strict), HTConnectionFailureErrorType);
    // A TLS failure adds an explanation to the general connection text, so the whole string is
    // compared.
    EXPECT_EQ(errorText(strict),
              "A connection failure occurred: SSL problem (possibly a bad/expired/self-signed certificate)");

    delegate = std::make_shared<RecordingDelegate>();
    auto lenient = HTRequest::requestWithURL(pf::URL::create(secure.url("/s")));
    lenient->setDelegate(delegate);
    // Server and certificate are the same as for the strict request, so this switch alone makes
    // the difference.
    lenient->setValidatesSecureCertificate(false);
    ASSERT_TRUE(run(lenient));
    ASSERT_TRUE(delegate->finished) << errorText(lenient);
    EXPECT_EQ(lenient->responseString(), "secure");
}

TEST_F(HTRequestConnectionTest, TlsRoundTripAgainstATrustedAuthority) {
    auto ca = pf::CertificateAuthority::create("Uploader Test Root");
    auto id = ca->issue("127.0.0.1", {"localhost"}, {"127.0.0.1"});
    // The root is added for the whole process and not for one request, which is why the test
    // removes it again at the end.
    pf::HTTPReadStream::addTrustedRootCertificate(ca->certificatePem());
    FakeHttpServer::Options o;
    o.tls = true;
    o.certificatePem = id.certificatePem;
    o.privateKeyPem = id.privateKeyPem;
    FakeHttpServer secure(o);
    secure.route("/upload", FakeHttpServer::Response::text(200, "stored"));
    auto r = HTRequest::requestWithURL(pf::URL::create(secure.url("/upload")));
    r->setDelegate(delegate);
    r->appendPostData("bytes");
    ASSERT_TRUE(run(r));
    ASSERT_TRUE(delegate->finished) << errorText(r);
    EXPECT_EQ(r->responseString(), "stored");
    EXPECT_EQ(secure.requests()[0].body, "bytes");
    pf::HTTPReadStream::removeTrustedRootCertificates();
}

TEST_F(HTRequestConnectionTest, ProxyAutoConfiguration) {
    FakeHttpServer::Options po;
    po.proxy = true;
    FakeHttpServer proxy(po);
    proxy.setDefaultHandler(
        [](const FakeHttpServer::Request& r) { return FakeHttpServer::Response::text(200, "proxied " + r.target); });
    FakeHttpServer scripts;
    scripts.route("/good.pac",
                  FakeHttpServer::Response::text(200, "function FindProxyForURL(u, h) { return 'PROXY 127.0.0.1:" +
                                                          std::to_string(proxy.port()) + "'; }"));
    scripts.route("/bad.pac",
                  FakeHttpServer::Response::text(200, "function FindProxyForURL(u, h) { return nosuch(); }"));
    FakeHttpServer closed;
    // The URL must be taken while the server is up; stopping it afterwards leaves an address where
    // nobody answers.
    std::string unreachable = closed.url("/gone.pac");
    closed.stop();
    server.route("/direct", FakeHttpServer::Response::text(200, "direct"));

    struct Case {
        const char* name;
        std::string pac;
        bool succeeds;
        std::string body;
    } cases[] = {
        {"script names a proxy", scripts.url("/good.pac"), true, "proxied " + server.url("/direct")},
        {"script cannot be fetched", unreachable, true, "direct"},
        {"script fails", scripts.url("/bad.pac"), false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        delegate = std::make_shared<RecordingDelegate>();
        auto r = make("/direct");
        r->setPACurl(pf::URL::create(c.pac));
        ASSERT_TRUE(run(r));
        if (c.succeeds) {
            ASSERT_TRUE(delegate->finished) << errorText(r);
            EXPECT_EQ(r->responseString(), c.body);
        } else {
            EXPECT_EQ(errorCode(r), HTInternalErrorWhileBuildingRequestType);
            EXPECT_EQ(errorText(r), "Unable to obtain information on proxy servers needed for request");
        }
    }
}

TEST_F(HTRequestConnectionTest, NetworkActivityIndicatorFollowsScheduledStreams) {
    server.route("/silent", stall());
    auto r = make("/silent");
    r->setTimeOutSeconds(0);
    startAndWait(r);
    driver.drainMain();
    EXPECT_TRUE(HTRequest::isNetworkInUse());
    EXPECT_TRUE(HTRequest::isNetworkActivityIndicatorVisible());
    r->cancel();
    ASSERT_TRUE(driver.runMainUntil([&] { return delegate->done(); }, 0));
    // The in-use flag drops as soon as the stream is gone, while the indicator stays for another
    // half second: still shown after 0.4 s, hidden after 0.6 s.
    EXPECT_FALSE(HTRequest::isNetworkInUse());
    driver.advance(0.4);
    EXPECT_TRUE(HTRequest::isNetworkActivityIndicatorVisible());
    driver.advance(0.2);
    EXPECT_FALSE(HTRequest::isNetworkActivityIndicatorVisible());
}

TEST_F(HTRequestConnectionTest, TheIndicatorHidesHalfASecondAfterTheLastUnschedulingWhenNoStreamIsScheduled) {
    server.route("/a", FakeHttpServer::Response::text(200, "a"));
    server.route("/silent", stall());
    auto quick = [&] {
        delegate = std::make_shared<RecordingDelegate>();
        ASSERT_TRUE(run(make("/a")));
        driver.drainMain();
    };
    // A second unscheduling 0.3 s after the first moves the hide to 0.5 s after the second.
    quick();
    EXPECT_TRUE(HTRequest::isNetworkActivityIndicatorVisible());
    driver.advance(0.3);
    quick();
    // Counted from the first unscheduling this is 0.7 s, past its own hide time of 0.5 s but
    // before the moved one at 0.8 s. The next step reaches 0.9 s.
    driver.advance(0.4);
    EXPECT_TRUE(HTRequest::isNetworkActivityIndicatorVisible());
    driver.advance(0.2);
    EXPECT_FALSE(HTRequest::isNetworkActivityIndicatorVisible());
    // A stream scheduled when the hide comes due keeps the indicator shown until 0.5 s after it is unscheduled.
    quick();
    driver.advance(0.2);
    delegate = std::make_shared<RecordingDelegate>();
    auto silent = make("/silent");
    silent->setTimeOutSeconds(0);
    // The quick requests are already in the server's total, so the silent one is the next after
    // them.
    startAndWait(silent, server.requests().size() + 1);
    // Now 0.6 s have passed since the last quick request, so its hide has come due and only the
    // silent stream keeps the indicator up.
    driver.advance(0.4);
    EXPECT_TRUE(HTRequest::isNetworkActivityIndicatorVisible());
    silent->cancel();
    ASSERT_TRUE(driver.runMainUntil([&] { return delegate->done(); }, 0));
    driver.advance(0.4);
    EXPECT_TRUE(HTRequest::isNetworkActivityIndicatorVisible());
    driver.advance(0.2);
    EXPECT_FALSE(HTRequest::isNetworkActivityIndicatorVisible());
}

} // namespace

TEST_F(HTRequestConnectionTest, ARequestCancelledInTheMiddleOfABodyClosesItsConnectionAtOnce) {
    FakeHttpServer::Response half;
    half.action = FakeHttpServer::Action::StallHead;
    // The head promises 100000 bytes but only 1000 follow, so the request stays in the middle of
    // its body until it is cancelled.
    half.headers.set("Content-Length", "100000");
    half.body = std::string(1000, 'h');
    server.route("/half", half);
    auto r = make("/half");
    r->startAsynchronous();
    // Waiting for the first body bytes makes sure that the cancel falls into the download and not
    // into the connecting or the head.
    ASSERT_TRUE(driver.runMainUntil([&] { return r->totalBytesRead() > 0; }, 0));
    EXPECT_EQ(server.openConnectionCount(), 1);
    r->cancel();
    // The request is still held here: its connection must not wait for it to go.
    ASSERT_TRUE(driver.runMainUntil([&] { return server.openConnectionCount() == 0; }, 0));
    // The cancel is recorded before the connection goes: a server that sees the close finds it already.
    EXPECT_EQ(errorCode(r), HTRequestCancelledErrorType);
}

TEST_F(HTRequestConnectionTest, TheBodyIsHandedOutWithoutACopy) {
    server.route("/plain", FakeHttpServer::Response::text(200, std::string(300000, 'p')));
    auto zipped = FakeHttpServer::Response::text(200, std::string(5000, 'z'));
    zipped.gzip = true;
    server.route("/zipped", zipped);
    auto plain = make("/plain");
    ASSERT_TRUE(run(plain));
    EXPECT_EQ(plain->responseData().size(), 300000u);
    // Equal addresses show that the accessor returns a reference to one stored buffer.
    EXPECT_EQ(&plain->rawResponseData(), &plain->rawResponseData());
    // Without compression there is nothing to convert, so both accessors hand out the same object.
    EXPECT_EQ(&plain->responseData(), &plain->rawResponseData());
    delegate = std::make_shared<RecordingDelegate>();
    auto z = make("/zipped");
    ASSERT_TRUE(run(z));
    EXPECT_EQ(z->responseData(), std::string(5000, 'z'));
    EXPECT_EQ(&z->responseData(), &z->responseData()); // inflated once
    // Contents are compared here, not addresses: the raw bytes must still be the zipped ones after
    // inflating.
    EXPECT_NE(z->rawResponseData(), z->responseData());
}
