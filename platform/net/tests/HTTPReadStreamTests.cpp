/*
 * Runs HTTPReadStream against a local fake server and checks what arrives: head, body, errors,
 * connection reuse and upload counts. A test first sets routes on the server, then start() builds
 * the request and opens the stream inside an exchange, and finish() drives the run loop until that
 * exchange is over. The exchange gathers the body, the reply head and the error that the checks
 * read afterwards. Nothing should be read from it before finish() has returned true, except where
 * a test checks that the stream is still silent.
 */
#include "platform/base/RunLoop.h"
#include "platform/foundation/Error.h"
#include "platform/net/HTTPMessage.h"
#include "platform/net/HTTPReadStream.h"
#include "platform/net/HTTPResponse.h"
#include "platform/net/InputStream.h"
#include "platform/net/NetErrors.h"
#include "platform/net/URL.h"
#include "platform/net/tests/StreamTestSupport.h"
#include "platform/testing/FakeHttpServer.h"
#include "platform/testing/RunLoopDriver.h"

#include <gtest/gtest.h>

using pf::FakeHttpServer;
using pf::HTTPReadStream;

namespace {

using Exchange = StreamExchange;

// Each test gets its own run-loop driver and server, so routes and connection counts start fresh.
class HTTPReadStreamTest : public ::testing::Test {
protected:
    // Declared before the server, hence destroyed after it: members go in reverse order of
    // declaration.
    pf::RunLoopDriver driver;
    FakeHttpServer server;

    // Builds an HTTP/1.1 request and opens it without waiting for the reply. A failed open is
    // recorded as a test failure, but the exchange is still returned.
    std::shared_ptr<Exchange> start(const std::string& method, const std::string& url,
                                    std::shared_ptr<pf::InputStream> body = nullptr, long streamID = 0,
                                    pf::HTTPHeaders headers = {}) {
        auto m = pf::HTTPMessage::createRequest(method, pf::URL::create(url), pf::HTTPMessage::kHTTPVersion1_1);
        for (auto& f : headers)
            m->setHeaderField(f.first, f.second);
        auto stream = HTTPReadStream::create(m, body);
        // A stream ID of 0 stands for "no reuse wanted". With another value the stream is made
        // persistent, and streams carrying the same ID may then share a connection.
        if (streamID) {
            stream->setPersistent(true);
            stream->setStreamID(streamID);
        }
        auto x = StreamExchange::start(std::move(stream));
        EXPECT_TRUE(x->opened);
        return x;
    }
    bool finish(const std::shared_ptr<Exchange>& x) { return x->finish(driver); }
};

// The basic case the others build on: a single GET whose head and body both arrive.
TEST_F(HTTPReadStreamTest, PlainGetDeliversHeadAndBody) {
    server.route("/a", FakeHttpServer::Response::text(200, "abc"));
    auto x = start("GET", server.url("/a"));
    ASSERT_TRUE(finish(x));
    // Prints the stream's error when the load did not end normally, since the bare flag would not
    // tell why.
    ASSERT_TRUE(x->ended) << (x->error ? x->error->description() : "");
    EXPECT_EQ(x->body, "abc");
    ASSERT_TRUE(x->response);
    EXPECT_EQ(x->response->statusCode(), 200);
}

// A raw reply as the server sends it, and the domain and code the stream must report for it. The
// name labels the case in failure output.
struct BadReply {
    const char* name;
    std::string raw;
    const char* domain;
    long code;
};

TEST_F(HTTPReadStreamTest, MalformedRepliesFailWithAClearError) {
    // Two kinds of failure are kept apart. Bytes that break the syntax, such as "zz" as a chunk
    // size, cannot be parsed. A body that stops early is a bad response: 3 of 10 announced bytes,
    // or 2 bytes of a 5-byte chunk. A close before the first byte counts as a lost connection.
    const BadReply cases[] = {
        {"truncated body", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc", pf::kCFErrorDomainCFNetwork,
         pf::kCFURLErrorBadServerResponse},
        {"broken chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nabc\r\n",
         pf::kCFErrorDomainCFNetwork, pf::kCFURLErrorCannotParseResponse},
        {"chunked cut short", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nab",
         pf::kCFErrorDomainCFNetwork, pf::kCFURLErrorBadServerResponse},
        {"garbage head", "garbage\r\n\r\n", pf::kCFErrorDomainCFNetwork, pf::kCFURLErrorCannotParseResponse},
        {"bad status line", "HTTP/1.1 abc OK\r\n\r\n", pf::kCFErrorDomainCFNetwork, pf::kCFURLErrorCannotParseResponse},
        {"closed before the head", "", pf::kCFErrorDomainCFNetwork, pf::kCFURLErrorNetworkConnectionLost},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeHttpServer::Response r;
        // Raw makes the server send the text as given, so that it can break the protocol.
        r.action = FakeHttpServer::Action::Raw;
        r.raw = c.raw;
        server.route("/bad", r);
        auto x = start("GET", server.url("/bad"));
        ASSERT_TRUE(finish(x));
        // Must be an ASSERT, because the checks below dereference the error.
        ASSERT_TRUE(x->error);
        EXPECT_FALSE(x->ended);
        EXPECT_EQ(x->error->domain(), c.domain);
        EXPECT_EQ(x->error->code(), c.code);
        // A failed stream answers -1 even to a read of zero bytes, so the failure cannot be
        // mistaken for the end of the body.
        EXPECT_EQ(x->stream->read(nullptr, 0), -1);
    }
}

// Checks that the stream finds the end of a reply without waiting for a close, also where the
// reply has no body. If it misjudged one, the connection could not carry the next request.
TEST_F(HTTPReadStreamTest, BodilessRepliesAndChunkedBodies) {
    FakeHttpServer::Response chunked = FakeHttpServer::Response::text(200, "0123456789abcdefghij");
    chunked.chunked = true;
    // The 20 bytes go out as six chunks of 3 and a last one of 2, so the pieces must be joined
    // again.
    chunked.chunkSize = 3;
    server.route("/chunked", chunked);
    server.route("/204", FakeHttpServer::Response::text(204, ""));
    FakeHttpServer::Response notModified;
    notModified.status = 304;
    server.route("/304", notModified);
    // The reply to HEAD may announce a length, yet no body follows; the expected body below is
    // therefore empty.
    server.route("/head", FakeHttpServer::Response::text(200, "not sent for HEAD"));
    struct Case {
        const char* method;
        const char* path;
        int status;
        std::string body;
    } cases[] = {
        {"GET", "/chunked", 200, "0123456789abcdefghij"},
        {"GET", "/204", 204, ""},
        {"GET", "/304", 304, ""},
        {"HEAD", "/head", 200, ""},
    };
    std::shared_ptr<Exchange> previous; // kept open so its connection can pass to the next stream
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        auto x = start(c.method, server.url(c.path), nullptr, 42);
        // Assigned after start(), so the earlier exchange is let go only once the new stream has
        // been opened.
        previous = x;
        ASSERT_TRUE(finish(x));
        ASSERT_TRUE(x->ended) << (x->error ? x->error->description() : "");
        EXPECT_EQ(x->response->statusCode(), c.status);
        EXPECT_EQ(x->body, c.body);
    }
    // Every exchange ended cleanly, so one connection carried them all.
    EXPECT_EQ(server.connectionCount(), 1);
}

// Runs two loads one after the other per case and compares the number of connections the server
// saw with what the second stream says about reuse.
TEST_F(HTTPReadStreamTest, StreamsWithTheSameIdShareAConnectionUnlessTheServerCloses) {
    server.route("/keep", FakeHttpServer::Response::text(200, "k"));
    FakeHttpServer::Response closing = FakeHttpServer::Response::text(200, "c");
    closing.close = true;
    server.route("/close", closing);
    struct Case {
        const char* path;
        long id2;
        int connections;
        bool reused;
    } cases[] = {
        {"/keep", 7, 1, true},   // same id, connection kept
        {"/keep", 8, 2, false},  // another id never shares
        {"/close", 9, 2, false}, // "Connection: close" ends it
        {"/quiet", 7, 2, false}, // closed by the server while it waited, without a word
    };
    FakeHttpServer::Response quiet = FakeHttpServer::Response::text(200, "q");
    quiet.closeSilently = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path + std::to_string(c.id2));
        // A server per case keeps the connection count free of the other cases, and its own port
        // keeps their idle connections from matching.
        FakeHttpServer local;
        local.route("/keep", FakeHttpServer::Response::text(200, "k"));
        local.route("/close", closing);
        local.route("/quiet", quiet);
        // The first load uses ID 7 in each case, so whether the IDs match depends on id2 alone.
        auto first = start("GET", local.url(c.path), nullptr, 7);
        ASSERT_TRUE(finish(first));
        // The idle connection hears of the close while the loop runs; the next exchange then takes a new one.
        if (std::string(c.path) == "/quiet") {
            ASSERT_TRUE(driver.runMainUntil([&] { return local.openConnectionCount() == 0; }));
        }
        auto second = start("GET", local.url(c.path), nullptr, c.id2);
        ASSERT_TRUE(finish(second));
        // The first stream stays open until the second has finished, as its connection is the one
        // to be handed over.
        first->stream->close();
        EXPECT_TRUE(second->ended);
        EXPECT_EQ(second->stream->reusedConnection(), c.reused);
        EXPECT_EQ(local.connectionCount(), c.connections);
        second->stream->close();
    }
}

// The date in the first cookie contains a comma, so lines joined with commas could not be split
// reliably. headerLines() must therefore keep both.
TEST_F(HTTPReadStreamTest, RepeatedSetCookieLinesStayApart) {
    FakeHttpServer::Response r = FakeHttpServer::Response::text(200, "x");
    r.headers.add("Set-Cookie", "a=1; Expires=Wed, 21 Oct 2037 07:28:00 GMT");
    r.headers.add("Set-Cookie", "b=2");
    server.route("/c", r);
    auto x = start("GET", server.url("/c"));
    ASSERT_TRUE(finish(x));
    int lines = 0;
    // Adds the bool of each comparison, which counts the matching lines.
    for (auto& f : x->response->headerLines())
        lines += pf::HTTPHeaders::equalNames(f.first, "Set-Cookie");
    EXPECT_EQ(lines, 2);
}

// Uploads 300000 bytes, to see that the body goes out whole and in order when it is pulled from an
// input stream.
TEST_F(HTTPReadStreamTest, BodyIsPulledFromTheInputStreamAndCounted) {
    std::string body(300000, 'x');
    // The letters repeat every 26 bytes, so a lost or misplaced piece would usually show in the
    // comparison, which a body of equal bytes would hide.
    for (size_t i = 0; i < body.size(); ++i)
        body[i] = static_cast<char>('a' + i % 26);
    server.route("/up", FakeHttpServer::Response::text(200, "ok"));
    // The length is given as a header field by the test, since the body is handed over as a stream
    // and not as a string.
    auto x = start("POST", server.url("/up"), pf::DataInputStream::create(std::make_shared<std::string>(body)), 0,
                   {{"Content-Length", std::to_string(body.size())}});
    ASSERT_TRUE(finish(x));
    ASSERT_TRUE(x->ended);
    EXPECT_EQ(x->stream->requestBytesWritten(), body.size());
    auto reqs = server.requests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].body, body);
}

// Checks that a stream taken off the run loop stays silent and that scheduling it again lets the
// load complete.
TEST_F(HTTPReadStreamTest, UnschedulingPausesEvents) {
    server.route("/p", FakeHttpServer::Response::text(200, "paused"));
    auto x = start("GET", server.url("/p"));
    // The test has not run the loop since start(), so the stream is taken off before the waits
    // below.
    x->stream->removeFromRunLoop();
    // A fence, not a pause: once the server holds the connection (and has answered the request, should open() have
    // written it), a scheduled stream would have events to hear; an unscheduled one hears none.
    const bool sent = x->stream->requestBytesWritten() > 0;
    ASSERT_TRUE(driver.runMainUntil(
        [&] { return server.connectionCount() == 1 && (!sent || server.answeredCount() == 1); }, 0));
    // Lets the loop work off whatever is pending, so that the check below does not pass merely
    // because an event was still waiting.
    driver.waitUntilIdle();
    EXPECT_FALSE(x->done());
    x->stream->scheduleInRunLoop(pf::RunLoop::current(), pf::kDefaultRunLoopMode);
    ASSERT_TRUE(finish(x));
    EXPECT_EQ(x->body, "paused");
}

} // namespace
