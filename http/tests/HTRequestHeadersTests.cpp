/*
 * Checks what HTRequest puts on the wire: method, length, user agent, cookies, credentials and
 * compressed bodies, plus the MIME type lookup for files. A default handler answers 200 to any
 * path, so the tests need few routes, and they read the received request back from the server's
 * list through sent(). That list grows over the whole test, so loops carry a running index.
 * Session cookies and the main bundle are shared by the process, so one request or case can affect
 * the next.
 */
#include "http/HTRequest.h"
#include "http/tests/HTTestSupport.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Locale.h"
#include "platform/net/DeviceInfo.h"

#include <cstdlib>
#include <fstream>
#include <zlib.h>

using pf::FakeHttpServer;

namespace {

class HTRequestHeadersTest : public HTTestBase {
protected:
    // The catch-all reply lets a test use any path it likes; a route set by the test, such as
    // "/login", still answers in its own way.
    void SetUp() override {
        HTTestBase::SetUp();
        server.setDefaultHandler(
            [](const FakeHttpServer::Request&) { return FakeHttpServer::Response::text(200, "ok"); });
    }
    // A missing request is recorded as a failure and replaced by an empty one, so the caller can
    // go on without reading past the end. EXPECT is needed because ASSERT cannot return from a
    // function that has a result.
    FakeHttpServer::Request sent(size_t i = 0) {
        auto reqs = server.requests();
        EXPECT_GT(reqs.size(), i);
        return reqs.size() > i ? reqs[i] : FakeHttpServer::Request{};
    }
};

// A body turns GET, DELETE and HEAD into POST but leaves PUT alone. Without a body the method
// stays as set and no length is sent, not even for POST.
TEST_F(HTRequestHeadersTest, BodyDecidesMethodAndContentLength) {
    struct Case {
        const char* method;
        std::string body;
        const char* sentMethod;
        const char* length; // "" = no header
    } cases[] = {
        {"GET", "abc", "POST", "3"},  {"DELETE", "abcd", "POST", "4"}, {"HEAD", "a", "POST", "1"},
        {"PUT", "abcde", "PUT", "5"}, {"GET", "", "GET", ""},          {"POST", "", "POST", ""},
    };
    // The server keeps the requests of earlier cases, so the index runs on instead of starting
    // again for each one.
    size_t i = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " with " + std::to_string(c.body.size()));
        delegate = std::make_shared<RecordingDelegate>();
        auto r = make("/m");
        r->setRequestMethod(c.method);
        if (!c.body.empty()) r->appendPostData(c.body);
        ASSERT_TRUE(run(r));
        auto req = sent(i++);
        EXPECT_EQ(req.method, c.sentMethod);
        EXPECT_EQ(req.headers.get("Content-Length"), c.length);
        EXPECT_EQ(req.body, c.body);
    }
}

// The display name wins over the plain name. Versions "2.1" and "210" give "2.1 rv:210", equal
// ones appear once, and a lone build version stands by itself. Without a name no header is sent.
TEST_F(HTRequestHeadersTest, UserAgentFromTheBundleUnlessTheCallerSetsOne) {
    struct Case {
        const char* name;
        const char* displayName;
        const char* shortVersion;
        const char* version;
        std::string expectedPrefix; // "" = no header
    } cases[] = {
        {"Kemmo", "", "2.1", "2.1", "Kemmo 2.1 ("},
        {"Kemmo", "Kemmo Video", "2.1", "210", "Kemmo Video 2.1 rv:210 ("},
        {"Kemmo", "", "", "77", "Kemmo 77 ("},
        {"", "", "1.0", "1.0", ""},
    };
    const char* previous = std::getenv("KM_RESOURCES_DIR");
    // Copied into a string because the setenv() calls below may invalidate the pointer that
    // getenv() returned.
    std::string saved = previous ? previous : "";
    size_t i = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expectedPrefix);
        std::string dir = home.file("bundle" + std::to_string(i));
        std::string cmd = "mkdir -p " + dir;
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        std::ofstream info(dir + "/Info.plist");
        info << "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>";
        auto entry = [&](const char* k, const char* v) {
            // An empty value leaves the key out of the file, so these cases test a missing entry
            // and not an empty one.
            if (*v) info << "<key>" << k << "</key><string>" << v << "</string>";
        };
        entry("CFBundleName", c.name);
        entry("CFBundleDisplayName", c.displayName);
        entry("CFBundleShortVersionString", c.shortVersion);
        entry("CFBundleVersion", c.version);
        info << "</dict></plist>";
        // Closing flushes the text to disk, which has to happen before the request reads the
        // bundle.
        info.close();
        setenv("KM_RESOURCES_DIR", dir.c_str(), 1);
        // The reset must follow setenv(), so that the main bundle is looked up again in the new
        // directory and not kept from the previous case.
        pf::Bundle::resetMain();
        delegate = std::make_shared<RecordingDelegate>();
        auto r = make("/ua");
        ASSERT_TRUE(run(r));
        auto req = sent(i++);
        if (c.expectedPrefix.empty()) {
            EXPECT_FALSE(req.headers.has("User-Agent"));
        } else {
            auto device = pf::DeviceInfo::current();
            EXPECT_EQ(req.headers.get("User-Agent"), c.expectedPrefix + device.model + "; " + device.systemName + " " +
                                                         device.systemVersion + "; " + pf::Locale::currentIdentifier() +
                                                         ")");
        }
    }
    delegate = std::make_shared<RecordingDelegate>();
    auto own = make("/ua");
    own->addRequestHeader("User-Agent", "Uploader/1.0");
    ASSERT_TRUE(run(own));
    // After four cases the index is 4, which is the request just sent. The caller's value replaces
    // the generated one completely.
    EXPECT_EQ(sent(i).headers.get("User-Agent"), "Uploader/1.0");
    if (previous)
        setenv("KM_RESOURCES_DIR", saved.c_str(), 1);
    else
        unsetenv("KM_RESOURCES_DIR");
    pf::Bundle::resetMain();
}

TEST_F(HTRequestHeadersTest, CookiesGoInOneHeaderInListOrder) {
    auto r = make("/c");
    pf::HTTPCookie a;
    a.name = "first";
    a.value = "1";
    pf::HTTPCookie b;
    b.name = "second";
    b.value = "two";
    r->setRequestCookies({a, b});
    ASSERT_TRUE(run(r));
    EXPECT_EQ(sent().headers.get("Cookie"), "first=1; second=two");
}

TEST_F(HTRequestHeadersTest, ReceivedCookiesAreStoredAndSentBack) {
    FakeHttpServer::Response setter = FakeHttpServer::Response::text(200, "set");
    // Path=/ makes both cookies valid for "/after" as well, although "/login" set them.
    setter.headers.add("Set-Cookie", "token=abc; Path=/");
    setter.headers.add("Set-Cookie", "lang=en; Path=/");
    server.route("/login", setter);
    auto r = make("/login");
    ASSERT_TRUE(run(r));
    EXPECT_EQ(r->responseCookies().size(), 2u);
    EXPECT_EQ(HTRequest::sessionCookies().size(), 2u);
    delegate = std::make_shared<RecordingDelegate>();
    auto next = make("/after");
    ASSERT_TRUE(run(next));
    // Index 1 is the second request. It was given no cookies by the caller, so these come from the
    // store, in the order in which they were received.
    EXPECT_EQ(sent(1).headers.get("Cookie"), "token=abc; lang=en");
}

TEST_F(HTRequestHeadersTest, SessionCookiesReplaceByDomainPathAndName) {
    pf::HTTPCookie c;
    c.name = "n";
    c.value = "1";
    c.domain = "a.test";
    c.path = "/";
    HTRequest::addSessionCookie(c);
    // Same domain, path and name, so the value 2 takes the place of 1. The changed path below
    // makes a different cookie, which leaves two in the list.
    c.value = "2";
    HTRequest::addSessionCookie(c);
    c.path = "/sub";
    HTRequest::addSessionCookie(c);
    auto list = HTRequest::sessionCookies();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].value, "2");
    EXPECT_EQ(list[1].path, "/sub");
}

TEST_F(HTRequestHeadersTest, CompressedBodyFromFileIsSentWithItsLength) {
    std::string body(100000, 'z');
    auto r = make("/gz");
    r->setShouldStreamPostDataFromDisk(true);
    r->setShouldCompressRequestBody(true);
    r->appendPostData(body);
    ASSERT_TRUE(run(r));
    auto req = sent();
    EXPECT_EQ(req.headers.get("Content-Encoding"), "gzip");
    // The length must be that of the compressed bytes actually sent, not the 100000 of the
    // original body.
    EXPECT_EQ(req.headers.get("Content-Length"), std::to_string(req.body.size()));
    ASSERT_GE(req.body.size(), 2u);
    // A gzip stream begins with the bytes 1f 8b, which shows that the body itself was compressed
    // and not just labelled so.
    EXPECT_EQ(static_cast<unsigned char>(req.body[0]), 0x1f);
    EXPECT_EQ(static_cast<unsigned char>(req.body[1]), 0x8b);
    // The temporary body files are gone once the request ended.
    EXPECT_TRUE(r->postBodyFilePath().empty());
    EXPECT_TRUE(r->compressedPostBodyFilePath().empty());
}

TEST_F(HTRequestHeadersTest, BasicCredentialsGoBeforeAnyChallenge) {
    auto r = make("/auth");
    r->setUsername("user");
    r->setPassword("pass");
    ASSERT_TRUE(run(r));
    // Base64 of "user:pass". The server answers 200 without asking for credentials, so the header
    // went out unprompted.
    EXPECT_EQ(sent().headers.get("Authorization"), "Basic dXNlcjpwYXNz");
}

TEST_F(HTRequestHeadersTest, MimeTypesOfFiles) {
    std::string movie = home.file("clip.MOV");
    std::ofstream(movie) << "m";
    std::string odd = home.file("data.zzz");
    std::ofstream(odd) << "z";
    // The extension is matched without regard to case.
    EXPECT_EQ(HTRequest::mimeTypeForFileAtPath(movie), "video/quicktime");
    EXPECT_EQ(HTRequest::mimeTypeForFileAtPath(odd), "application/octet-stream");
    // The file does not exist, so the result is empty even though its extension is a common one.
    EXPECT_EQ(HTRequest::mimeTypeForFileAtPath(home.file("missing.png")), "");
}

} // namespace
