/*
 * Checks how HTRequest acts on what a server sends back: redirects, keep-alive headers, charsets,
 * gzip bodies, lengths and malformed replies. The tests route a reply, run the request to its end,
 * and compare the delegate's flags, the request's accessors and the server's request list, where a
 * followed redirect shows up as a further entry. Routes and requests stay on the fixture's server
 * for the whole test, so loops route a path anew and count from what was there before. The limit
 * on inflated size is shared by the process and has to be put back by the test that changes it.
 */
#include "http/HTDataDecompressor.h"
#include "http/HTRequest.h"
#include "http/tests/HTTestSupport.h"
#include "platform/net/NetErrors.h"

using pf::FakeHttpServer;

namespace {

// The bytes go out exactly as given, without the head and framing that the server would otherwise
// build, so a test can send a reply that breaks the protocol.
FakeHttpServer::Response raw(const std::string& bytes) {
    FakeHttpServer::Response r;
    r.action = FakeHttpServer::Action::Raw;
    r.raw = bytes;
    return r;
}

class HTRequestResponseTest : public HTTestBase {};

TEST_F(HTRequestResponseTest, PostAnswered302IsFollowedAsAGetWithoutBody) {
    // The Location is only a path with a query, so it has to be resolved against the URL of the
    // request.
    server.route("/post", FakeHttpServer::Response::redirect(302, "/target?x=1"));
    server.route("/target", FakeHttpServer::Response::text(200, "arrived"));
    auto r = make("/post");
    r->setRequestMethod("POST");
    r->appendPostData("payload");
    r->addRequestHeader("User-Agent", "Tester");
    r->addRequestHeader("Accept", "text/plain");
    // User-Agent and Accept survive the change to GET, while this header of the caller's own is
    // dropped together with the body and its length.
    r->addRequestHeader("X-Custom", "dropped");
    ASSERT_TRUE(run(r));
    ASSERT_TRUE(delegate->finished) << errorText(r);
    auto reqs = server.requests();
    ASSERT_EQ(reqs.size(), 2u);
    EXPECT_EQ(reqs[1].method, "GET");
    EXPECT_EQ(reqs[1].target, "/target?x=1");
    EXPECT_EQ(reqs[1].body, "");
    EXPECT_FALSE(reqs[1].headers.has("Content-Length"));
    EXPECT_FALSE(reqs[1].headers.has("X-Custom"));
    EXPECT_EQ(reqs[1].headers.get("User-Agent"), "Tester");
    EXPECT_EQ(reqs[1].headers.get("Accept"), "text/plain");
    EXPECT_EQ(r->url()->absoluteString(), server.url("/target?x=1"));
    // url() moves on with the redirect, but originalURL() must keep the address that the caller
    // asked for.
    EXPECT_EQ(r->originalURL()->absoluteString(), server.url("/post"));
    EXPECT_EQ(r->responseString(), "arrived");
    EXPECT_EQ(r->redirectCount(), 1);
}

// The RFC 2616 switch matters only for 301 and 302, which keep POST and body when it is on. A 303
// becomes a GET either way, and the 307 keeps both even with the switch off.
TEST_F(HTRequestResponseTest, RedirectMatrix) {
    struct Case {
        int status;
        bool rfc2616;
        const char* method;
        bool keepsBody;
    } cases[] = {
        {301, false, "GET", false}, {302, false, "GET", false}, {303, false, "GET", false}, {307, false, "POST", true},
        {301, true, "POST", true},  {302, true, "POST", true},  {303, true, "GET", false},
    };
    // The number of requests from earlier cases. A case adds two, the original at index seen and
    // the redirected one at seen + 1.
    size_t seen = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.status) + (c.rfc2616 ? " rfc2616" : ""));
        server.route("/from", FakeHttpServer::Response::redirect(c.status, server.url("/to")));
        server.route("/to", FakeHttpServer::Response::text(200, "to"));
        delegate = std::make_shared<RecordingDelegate>();
        auto r = make("/from");
        r->setRequestMethod("POST");
        r->appendPostData("body!");
        r->setShouldUseRFC2616RedirectBehaviour(c.rfc2616);
        ASSERT_TRUE(run(r));
        auto reqs = server.requests();
        ASSERT_EQ(reqs.size(), seen + 2);
        EXPECT_EQ(reqs[seen + 1].method, c.method);
        EXPECT_EQ(reqs[seen + 1].body, c.keepsBody ? "body!" : "");
        // The redirect is reported before the headers of the reply that caused it, and the second
        // leg starts anew. There is one "finished" for the whole chain.
        EXPECT_EQ(delegate->events,
                  (std::vector<std::string>{"started", "redirected", "headers", "started", "headers", "finished"}));
        seen = reqs.size();
    }
}

TEST_F(HTRequestResponseTest, RedirectsWithoutLocationOrSwitchedOffAreOrdinaryResponses) {
    FakeHttpServer::Response noLocation = FakeHttpServer::Response::text(302, "stay");
    server.route("/nolocation", noLocation);
    server.route("/located", FakeHttpServer::Response::redirect(302, "/elsewhere"));
    auto a = make("/nolocation");
    ASSERT_TRUE(run(a));
    // Without a Location there is nowhere to go, so the 302 is handed to the caller as a normal
    // result.
    EXPECT_EQ(a->responseStatusCode(), 302);
    delegate = std::make_shared<RecordingDelegate>();
    auto b = make("/located");
    b->setShouldRedirect(false);
    ASSERT_TRUE(run(b));
    EXPECT_EQ(b->responseStatusCode(), 302);
    // One request for each of the two URLs: "/elsewhere" was not fetched.
    EXPECT_EQ(server.requestCount(), 2u);
}

TEST_F(HTRequestResponseTest, FiveRedirectsAreFollowedAndTheSixthFails) {
    server.setDefaultHandler([this](const FakeHttpServer::Request& req) {
        // Skips the three characters of "/r/" and reads the number, which is how many redirects
        // are still to come. "/r/5" goes through 4, 3, 2 and 1 to 0, five redirects in all; "/r/6"
        // would need a sixth.
        int n = std::atoi(req.path.c_str() + 3); // "/r/N"
        if (n == 0) return FakeHttpServer::Response::text(200, "end");
        return FakeHttpServer::Response::redirect(302, server.url("/r/" + std::to_string(n - 1)));
    });
    auto five = make("/r/5");
    ASSERT_TRUE(run(five));
    EXPECT_TRUE(delegate->finished);
    EXPECT_EQ(five->responseString(), "end");
    delegate = std::make_shared<RecordingDelegate>();
    auto six = make("/r/6");
    ASSERT_TRUE(run(six));
    EXPECT_TRUE(delegate->failed);
    EXPECT_EQ(errorCode(six), HTTooMuchRedirectionErrorType);
    EXPECT_EQ(errorText(six), "The request failed because it redirected too many times");
}

TEST_F(HTRequestResponseTest, ADelegateThatAsksDecidesTheRedirect) {
    server.route("/ask", FakeHttpServer::Response::redirect(302, "/proposed"));
    server.route("/chosen", FakeHttpServer::Response::text(200, "chosen"));
    delegate->answerRedirects = true;
    auto r = make("/ask");
    r->startAsynchronous();
    // The run stops when the delegate has been told the target, because the request cannot go on
    // until somebody answers.
    ASSERT_TRUE(driver.runMainUntil([&] { return !delegate->redirectTargets.empty(); }, 0));
    EXPECT_EQ(delegate->redirectTargets[0], server.url("/proposed"));
    EXPECT_FALSE(r->isFinished());
    // The answer may name another address than the one proposed. Only "/chosen" has a route here,
    // so its body proves which of the two was used.
    r->redirectToURL(pf::URL::create(server.url("/chosen")));
    ASSERT_TRUE(driver.runMainUntil([&] { return delegate->done(); }, 0));
    EXPECT_EQ(r->responseString(), "chosen");
}

TEST_F(HTRequestResponseTest, A307ToAnotherHostLeavesCredentialsAndOldCookiesBehind) {
    FakeHttpServer other;
    other.route("/landing", FakeHttpServer::Response::text(200, "other host"));
    // "localhost" and "127.0.0.1" are different hosts for cookies and credentials.
    std::string otherURL = "http://localhost:" + std::to_string(other.port()) + "/landing";
    server.route("/start", FakeHttpServer::Response::redirect(307, otherURL));
    server.route("/same", FakeHttpServer::Response::redirect(307, "/landing"));
    server.route("/landing", FakeHttpServer::Response::text(200, "same host"));
    pf::HTTPCookie mine;
    mine.name = "mine";
    mine.value = "1";
    mine.domain = "127.0.0.1";
    pf::HTTPCookie theirs;
    theirs.name = "theirs";
    theirs.value = "2";
    theirs.domain = "localhost";
    // The cookies go into the shared storage, from which each request picks those that belong to
    // its host.
    pf::HTTPCookieStorage::shared().setCookies({mine, theirs});

    auto r = make("/start");
    r->setRequestMethod("POST");
    r->appendPostData("data");
    r->addRequestHeader("Authorization", "Bearer secret");
    ASSERT_TRUE(run(r));
    ASSERT_EQ(other.requestCount(), 1u);
    auto moved = other.requests()[0];
    EXPECT_EQ(moved.method, "POST");
    EXPECT_EQ(moved.body, "data");
    // The 307 repeats method and body at the new host, but the Authorization header set by the
    // caller must not travel along.
    EXPECT_FALSE(moved.headers.has("Authorization"));
    EXPECT_EQ(moved.headers.get("Cookie"), "theirs=2");

    delegate = std::make_shared<RecordingDelegate>();
    auto same = make("/same");
    same->setRequestMethod("POST");
    same->appendPostData("data");
    same->addRequestHeader("Authorization", "Bearer secret");
    ASSERT_TRUE(run(same));
    // The last entry is the second leg of this redirect, as "/same" itself comes just before it.
    auto kept = server.requests().back();
    EXPECT_EQ(kept.path, "/landing");
    // The host has not changed, so this time the header set by the caller is kept.
    EXPECT_EQ(kept.headers.get("Authorization"), "Bearer secret");
    EXPECT_EQ(kept.headers.get("Cookie"), "mine=1");
}

// HTTP/1.1 connections can be reused unless the server says close, HTTP/1.0 ones only if it says
// keep-alive. A "max" of 5 already rules reuse out, while 100 does not. The timeout stays at 60
// where no value is taken from the header, as with "max=5", which leaves its "timeout=5" unused.
TEST_F(HTRequestResponseTest, KeepAliveHeadersDecideReuse) {
    struct Case {
        const char* name;
        pf::HTTPHeaders headers;
        bool http10;
        bool reusable;
        double timeout;
    } cases[] = {
        {"timeout 5 max 100", {{"Keep-Alive", "timeout=5, max=100"}}, false, true, 5},
        {"max 5", {{"Keep-Alive", "timeout=5, max=5"}}, false, false, 60},
        {"close", {{"Connection", "close"}}, false, false, 60},
        {"HTTP/1.0", {}, true, false, 60},
        {"HTTP/1.0 keep-alive", {{"Connection", "keep-alive"}}, true, true, 60},
        {"plain HTTP/1.1", {}, false, true, 60},
        {"max before timeout", {{"Keep-Alive", "max=100, timeout=5"}}, false, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeHttpServer::Response resp = FakeHttpServer::Response::text(200, "k");
        for (auto& f : c.headers)
            resp.headers.set(f.first, f.second);
        resp.http10 = c.http10;
        server.route("/ka", resp);
        delegate = std::make_shared<RecordingDelegate>();
        auto r = make("/ka");
        ASSERT_TRUE(run(r));
        EXPECT_EQ(r->connectionCanBeReused(), c.reusable);
        EXPECT_EQ(r->persistentConnectionTimeoutSeconds(), c.timeout);
        // Dropping the connection makes the next case start from a fresh one, without a timeout
        // left over from this reply.
        HTRequest::resetPersistentConnectionsForTesting();
    }
}

// The byte e9 is an accented e in ISO-8859-1 and becomes c3 a9 in UTF-8, the form in which the
// text is returned. A missing or unknown charset is read as ISO-8859-1, and a quoted name is
// accepted.
TEST_F(HTRequestResponseTest, CharsetOfTheContentTypeDecodesTheText) {
    struct Case {
        const char* contentType;
        std::string body;
        std::string text;
    } cases[] = {
        {"text/plain; charset=utf-8", "caf\xc3\xa9", "caf\xc3\xa9"},
        {"text/plain", "caf\xe9", "caf\xc3\xa9"},
        {"text/plain; charset=no-such-set", "caf\xe9", "caf\xc3\xa9"},
        {"text/plain;charset=\"ISO-8859-1\"", "caf\xe9", "caf\xc3\xa9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.contentType);
        FakeHttpServer::Response resp;
        resp.headers.set("Content-Type", c.contentType);
        resp.body = c.body;
        server.route("/t", resp);
        delegate = std::make_shared<RecordingDelegate>();
        auto r = make("/t");
        ASSERT_TRUE(run(r));
        EXPECT_EQ(r->responseString(), c.text);
    }
    std::string mime;
    // Starts as Latin-1 so that the UTF-8 expected below can only come from the parsed header. The
    // input also has stray spaces and a capital in "Charset".
    pf::TextEncoding enc = pf::TextEncoding::isoLatin1();
    HTRequest::parseMimeType(&mime, &enc, " application/json ; Charset=UTF-8");
    EXPECT_EQ(mime, "application/json");
    EXPECT_EQ(enc, pf::TextEncoding::utf8());
}

TEST_F(HTRequestResponseTest, GzipBodiesInflateWhenRead) {
    std::string text(5000, 'q');
    FakeHttpServer::Response zipped = FakeHttpServer::Response::text(200, text);
    zipped.gzip = true;
    server.route("/gz", zipped);
    auto r = make("/gz");
    ASSERT_TRUE(run(r));
    std::string rawBytes = r->rawResponseData();
    ASSERT_GE(rawBytes.size(), 2u);
    // The raw data still begins with the first gzip byte and is shorter than the text, so nothing
    // was inflated on arrival.
    EXPECT_EQ(static_cast<unsigned char>(rawBytes[0]), 0x1f);
    EXPECT_LT(rawBytes.size(), text.size());
    EXPECT_EQ(r->responseString(), text);

    // Inflating while downloading keeps the plain bytes.
    delegate = std::make_shared<RecordingDelegate>();
    auto live = make("/gz");
    live->setShouldWaitToInflateCompressedResponses(false);
    ASSERT_TRUE(run(live));
    // In this mode the compressed bytes are not kept: even the raw accessor returns the 5000 plain
    // characters.
    EXPECT_EQ(live->rawResponseData(), text);
}

TEST_F(HTRequestResponseTest, GzipBodiesThatDoNotInflate) {
    FakeHttpServer::Response broken;
    broken.headers.set("Content-Encoding", "gzip");
    // Begins with the two gzip marker bytes, so it looks compressed at first, but what follows
    // cannot be inflated.
    broken.body = "\x1f\x8b this is not deflate data";
    server.route("/broken", broken);
    // This compresses to very little but inflates to 200000 bytes, twice the limit of 100000 set
    // below.
    std::string zeros(200000, '\0');
    FakeHttpServer::Response bomb;
    bomb.headers.set("Content-Encoding", "gzip");
    bomb.body = FakeHttpServer::gzip(zeros);
    server.route("/bomb", bomb);
    // The limit holds for the whole process, so the old value is kept and set again after the
    // loop.
    uint64_t cap = HTDataDecompressor::maximumInflatedSize();
    HTDataDecompressor::setMaximumInflatedSize(100000);

    for (const char* path : {"/broken", "/bomb"}) {
        SCOPED_TRACE(path);
        // Read after the download: the request succeeds, the body is absent.
        delegate = std::make_shared<RecordingDelegate>();
        auto later = make(path);
        ASSERT_TRUE(run(later));
        EXPECT_TRUE(delegate->finished);
        // Starts as true so that the check shows that responseData() itself cleared it.
        bool present = true;
        later->responseData(&present);
        EXPECT_FALSE(present);
        later->responseString(&present);
        EXPECT_FALSE(present);
        // Inflated while downloading: the request fails with the decompression error.
        delegate = std::make_shared<RecordingDelegate>();
        auto live = make(path);
        live->setShouldWaitToInflateCompressedResponses(false);
        ASSERT_TRUE(run(live));
        EXPECT_TRUE(delegate->failed);
        EXPECT_EQ(errorCode(live), HTCompressionError);
        // rfind() with position 0 tests whether the text begins with the prefix; the code after it
        // is left open because the two bodies fail in different ways.
        EXPECT_EQ(errorText(live).rfind("Decompression of data failed with code ", 0), 0u);
    }
    HTDataDecompressor::setMaximumInflatedSize(cap);
}

TEST_F(HTRequestResponseTest, ContentLengthIsDecimalAndMissingOneCountsBytesRead) {
    server.route("/octal", raw("HTTP/1.1 200 OK\r\nContent-Length: 010\r\nConnection: close\r\n\r\n0123456789"));
    FakeHttpServer::Response chunked = FakeHttpServer::Response::text(200, "twelve bytes");
    chunked.chunked = true;
    server.route("/chunked", chunked);
    auto a = make("/octal");
    ASSERT_TRUE(run(a));
    // Read as octal because of the leading zero, "010" would mean 8 and the body would end after
    // "01234567".
    EXPECT_EQ(a->contentLength(), 10u);
    EXPECT_EQ(a->responseString(), "0123456789");
    delegate = std::make_shared<RecordingDelegate>();
    auto b = make("/chunked");
    ASSERT_TRUE(run(b));
    // A chunked reply carries no Content-Length, so the value comes from the bytes read: "twelve
    // bytes" has 12.
    EXPECT_EQ(b->contentLength(), 12u);
}

// The truncated reply announces 100 bytes and sends 5. The chunked one has "xyz" where a
// hexadecimal chunk size belongs, and the last has no valid status line. They share one outer
// error and message; the underlying code tells a short body from a reply that cannot be parsed.
TEST_F(HTRequestResponseTest, BrokenRepliesFailWithAConnectionError) {
    struct Case {
        const char* name;
        std::string bytes;
        long underlying;
    } cases[] = {
        {"truncated", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nshort", pf::kCFURLErrorBadServerResponse},
        {"broken chunks", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nxyz\r\n",
         pf::kCFURLErrorCannotParseResponse},
        {"garbage head", "\x01\x02garbage\r\n\r\n", pf::kCFURLErrorCannotParseResponse},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A server of its own for each case keeps the request count at exactly one if nothing is
        // retried.
        FakeHttpServer local;
        local.route("/bad", raw(c.bytes));
        delegate = std::make_shared<RecordingDelegate>();
        auto r = HTRequest::requestWithURL(pf::URL::create(local.url("/bad")));
        r->setDelegate(delegate);
        ASSERT_TRUE(run(r));
        EXPECT_TRUE(delegate->failed);
        EXPECT_EQ(errorCode(r), HTConnectionFailureErrorType);
        EXPECT_EQ(errorText(r), "A connection failure occurred");
        auto underlying = r->error()->underlyingError();
        ASSERT_TRUE(underlying);
        EXPECT_EQ(underlying->code(), c.underlying);
        EXPECT_EQ(local.requestCount(), 1u) << "no retry for a reply cut after its head or unreadable";
    }
}

} // namespace
