/*
 * Checks the value types and lookups around HTTP loads: URLs, cookies, text encodings, media types
 * and the choice of a proxy. Most tests are tables of an input and its expected result, run
 * through one call. Two of them touch state shared by the process, the cookie storage and the
 * proxy environment variables, and clear it again at their end. Proxy scripts are evaluated
 * directly from text, so no script has to be fetched.
 */
#include "platform/net/HTTPCookie.h"
#include "platform/net/MimeType.h"
#include "platform/net/ProxyResolver.h"
#include "platform/net/TextEncoding.h"
#include "platform/foundation/PercentEscaping.h"
#include "platform/net/URL.h"
#include "platform/testing/RunLoopDriver.h"
#include "platform/testing/TableNameResolver.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// A reference replaces as much of the base as it names. With the base path /a/b/c, "d" replaces
// the last segment, "../d" climbs from /a/b/ to /a/, "?y=2" keeps the whole path, and "//other/p"
// keeps just the scheme.
TEST(URLTest, ResolvesReferencesAgainstABase) {
    auto base = pf::URL::create("http://h.example:8080/a/b/c?q=1");
    ASSERT_TRUE(base);
    struct Case {
        const char* ref;
        const char* expected;
    } cases[] = {
        {"/x", "http://h.example:8080/x"},         {"d", "http://h.example:8080/a/b/d"},
        {"../d?z", "http://h.example:8080/a/d?z"}, {"?y=2", "http://h.example:8080/a/b/c?y=2"},
        {"//other/p", "http://other/p"},           {"https://s.example/", "https://s.example/"},
        {"./", "http://h.example:8080/a/b/"},
    };
    for (const auto& c : cases) {
        auto u = pf::URL::create(c.ref, base);
        ASSERT_TRUE(u) << c.ref;
        EXPECT_EQ(u->absoluteString(), c.expected) << c.ref;
    }
}

// The host comes without its brackets, and the request target keeps the query but drops the
// fragment, which is not sent to a server.
TEST(URLTest, PartsAndInvalidTexts) {
    auto u = pf::URL::create("https://user:pw@[::1]:8443/p/q.txt?x=1#f");
    ASSERT_TRUE(u);
    EXPECT_EQ(u->scheme(), "https");
    EXPECT_EQ(u->host(), "::1");
    EXPECT_EQ(u->port(), 8443);
    EXPECT_EQ(u->user(), "user");
    EXPECT_EQ(u->password(), "pw");
    EXPECT_EQ(u->requestTarget(), "/p/q.txt?x=1");
    EXPECT_EQ(u->lastPathComponent(), "q.txt");
    // port() is 0 when the text names none; effectivePort() then falls back to the scheme's
    // default, 80 for http.
    EXPECT_EQ(pf::URL::create("http://h/")->port(), 0);
    EXPECT_EQ(pf::URL::create("http://h/")->effectivePort(), 80);
    // In turn: empty text, a port above 65535, a space in the host, a letter in the port, a stray
    // bracket, an extra colon and an unbalanced bracket. Each must give null, not a half-filled
    // URL.
    for (const char* bad :
         {"", "http://h:99999/", "http://a b/", "http://h:1x/", "h2://h]h::/", "http://a:b:80/", "//[a[b]/"}) {
        EXPECT_FALSE(pf::URL::create(bad)) << bad;
    }
}

// A path may contain characters that mean something in a URL. Unescaped, "#" would begin a
// fragment and "?" a query, so they become %23 and %3F. Text beyond ASCII is escaped byte by byte
// from its UTF-8 form.
TEST(URLTest, FileURLsOfPaths) {
    struct Case {
        std::string path, url, decodedPath;
    } cases[] = {
        {"/tmp/a.mp4", "file:///tmp/a.mp4", "/tmp/a.mp4"},
        {"/tmp/my clip #1?.caf", "file:///tmp/my%20clip%20%231%3F.caf", "/tmp/my clip #1?.caf"},
        {"/tmp/\xE5\xBD\x95/x;y", "file:///tmp/%E5%BD%95/x%3By", "/tmp/\xE5\xBD\x95/x;y"},
    };
    for (const auto& c : cases) {
        auto url = pf::URL::fileURLWithPath(c.path);
        ASSERT_NE(url, nullptr) << c.path;
        EXPECT_EQ(url->absoluteString(), c.url);
        EXPECT_EQ(url->scheme(), "file");
        // The "?" stands in for a failed decoding; it matches none of the expected paths, so a
        // failure shows.
        EXPECT_EQ(pf::percentUnescapeBytes(url->path()).value_or("?"), c.decodedPath);
    }
    // An absolute path is required: empty and relative ones give null.
    EXPECT_EQ(pf::URL::fileURLWithPath(""), nullptr);
    EXPECT_EQ(pf::URL::fileURLWithPath("relative/a.mp4"), nullptr);
}

// Takes cookies from the reply lines of one page and checks which of them are offered to other
// URLs, and in what order.
TEST(HTTPCookieTest, StorageSelectsByDomainPathAndScheme) {
    pf::RunLoopDriver driver; // fixed virtual time for expiry
    auto& storage = pf::HTTPCookieStorage::shared();
    // The storage is shared by the process, so it is emptied before use and again at the end.
    storage.removeAllCookies();
    auto url = pf::URL::create("http://www.example.com/app/page");
    pf::HTTPHeaders lines;
    lines.add("Set-Cookie", "session=abc; Path=/");
    lines.add("Set-Cookie", "deep=1; Path=/app");
    lines.add("Set-Cookie", "wide=2; Domain=example.com; Path=/");
    lines.add("Set-Cookie", "safe=3; Path=/; Secure");
    lines.add("Set-Cookie", "foreign=4; Domain=other.org");
    lines.add("Set-Cookie", "old=5; Path=/; Expires=Thu, 01 Jan 1970 00:00:00 GMT");
    lines.add("Set-Cookie", "noequals");
    auto cookies = pf::HTTPCookie::cookiesWithResponseHeaderLines(lines, url);
    // Of seven lines five remain: session, deep, wide, safe and old. An expired cookie is still
    // parsed, because the storage needs it to know what to delete.
    ASSERT_EQ(cookies.size(), 5u); // the foreign domain and the malformed line are refused
    storage.setCookies(cookies);   // the expired one deletes rather than stores

    // Joins the names in the order the storage returns them, so the checks cover the order as well
    // as the choice.
    auto names = [&](const char* u) {
        std::string out;
        for (auto& c : storage.cookiesForURL(pf::URL::create(u)))
            out += c.name + ",";
        return out;
    };
    // "deep" comes first because its path /app is longer; the others follow in the order they were
    // set. "safe" is held back from plain http.
    EXPECT_EQ(names("http://www.example.com/app/x"), "deep,session,wide,");
    // The path / is not under /app, so "deep" drops out, while https lets "safe" through.
    EXPECT_EQ(names("https://www.example.com/"), "session,wide,safe,");
    EXPECT_EQ(names("http://api.example.com/app"), "wide,");
    EXPECT_EQ(names("http://elsewhere.example.test/"), "");
    // The first cookie is "session", from the first line. "deep" is missing from the check below
    // because of its path, not because it was deleted.
    storage.deleteCookie(cookies[0]);
    EXPECT_EQ(names("http://www.example.com/"), "wide,");
    storage.removeAllCookies();
}

// Decoding gives UTF-8 and encoding takes it: the Latin-1 byte E9 corresponds to C3 A9.
TEST(TextEncodingTest, IanaNamesAndStrictDecoding) {
    EXPECT_TRUE(pf::TextEncoding::fromIANAName("utf-8"));
    EXPECT_TRUE(pf::TextEncoding::fromIANAName("latin1"));
    EXPECT_FALSE(pf::TextEncoding::fromIANAName("no-such-charset"));
    std::string out;
    EXPECT_TRUE(pf::TextEncoding::isoLatin1().decode("caf\xe9", &out));
    EXPECT_EQ(out, "caf\xc3\xa9");
    // In UTF-8, E9 opens a three-byte sequence. Here the text ends after it, so strict decoding
    // must fail instead of putting in a replacement character.
    EXPECT_FALSE(pf::TextEncoding::utf8().decode("caf\xe9", &out));
    EXPECT_TRUE(pf::TextEncoding::isoLatin1().encode("caf\xc3\xa9", &out));
    EXPECT_EQ(out, "caf\xe9");
    // The character is U+4E2D, above the FF that Latin-1 ends at, so it cannot be encoded.
    EXPECT_FALSE(pf::TextEncoding::isoLatin1().encode("\xe4\xb8\xad", &out));
}

// The lookup ignores case, and an unknown extension gives an empty string instead of a general
// type.
TEST(MimeTypeTest, KnownExtensionsOnly) {
    EXPECT_EQ(pf::mimeTypeForExtension("MP4"), "video/mp4");
    EXPECT_EQ(pf::mimeTypeForExtension("jpg"), "image/jpeg");
    EXPECT_EQ(pf::mimeTypeForExtension("unknownext"), "");
}

// Each URL is meant for a different branch of the script, and the answer must keep the order of
// the script's list, since later entries are fallbacks for earlier ones.
TEST(ProxyResolverTest, ScriptsGiveOrderedChoices) {
    // The order of the tests matters: "intranet" has no dot and leaves at the first one, before a
    // pattern or an address is looked at.
    const char* script = R"JS(
        function FindProxyForURL(url, host) {
            if (isPlainHostName(host)) return "DIRECT";
            if (shExpMatch(host, "*.internal.test")) return "PROXY 127.0.0.1:3128; DIRECT";
            if (isInNet(host, "127.0.0.0", "255.0.0.0")) return "SOCKS 127.0.0.1:1080";
            if (dnsDomainIs(host, ".example.test")) return "PROXY 127.0.0.1:8080; SOCKS 127.0.0.2:1081";
            return "DIRECT";
        })JS";
    using K = pf::ProxyChoice::Kind;
    struct Case {
        const char* url;
        std::vector<pf::ProxyChoice> expected;
    } cases[] = {
        {"http://intranet/", {{K::Direct, "", 0}}},
        {"http://a.internal.test/", {{K::HTTP, "127.0.0.1", 3128}, {K::Direct, "", 0}}},
        {"http://127.0.0.5/x", {{K::SOCKS, "127.0.0.1", 1080}}},
        {"https://www.example.test/", {{K::HTTP, "127.0.0.1", 8080}, {K::SOCKS, "127.0.0.2", 1081}}},
    };
    for (const auto& c : cases) {
        auto result = pf::ProxyResolver::evaluateScript(script, *pf::URL::create(c.url));
        ASSERT_TRUE(result) << c.url;
        EXPECT_EQ(*result, c.expected) << c.url;
    }
    // A script that throws, or does not parse, gives no result at all. That differs from a list
    // holding Direct, so the caller can tell a broken script from one that wants no proxy.
    EXPECT_FALSE(pf::ProxyResolver::evaluateScript("function FindProxyForURL(u, h) { throw 1; }",
                                                   *pf::URL::create("http://x/")));
    EXPECT_FALSE(pf::ProxyResolver::evaluateScript("this is not javascript(", *pf::URL::create("http://x/")));
}

// dnsResolve and isInNet ask the installed resolver (a table here, so no lookup leaves the machine).
TEST(ProxyResolverTest, ScriptLookupsAskTheInstalledResolver) {
    pf::LoopbackOnlyNames names;
    names.resolver().add("inside.corp.test", {"10.1.2.3"});
    // A name with just an IPv6 address counts as not resolvable for these script functions, which
    // deal in IPv4; the script falls through to DIRECT.
    names.resolver().add("v6only.corp.test", {"::2"});
    const char* script = R"JS(
        function FindProxyForURL(url, host) {
            if (isInNet(host, "10.0.0.0", "255.0.0.0")) return "PROXY 127.0.0.1:3128";
            if (isResolvable(host)) return "SOCKS 127.0.0.1:1080; DIRECT";
            return "DIRECT";
        })JS";
    using K = pf::ProxyChoice::Kind;
    const std::pair<const char*, std::vector<pf::ProxyChoice>> cases[] = {
        {"http://inside.corp.test/", {{K::HTTP, "127.0.0.1", 3128}}},
        {"http://localhost/", {{K::SOCKS, "127.0.0.1", 1080}, {K::Direct, "", 0}}},
        {"http://v6only.corp.test/", {{K::Direct, "", 0}}},
        {"http://unknown.corp.test/", {{K::Direct, "", 0}}},
    };
    for (const auto& [url, expected] : cases) {
        auto result = pf::ProxyResolver::evaluateScript(script, *pf::URL::create(url));
        ASSERT_TRUE(result) << url;
        EXPECT_EQ(*result, expected) << url;
    }
    // A name that is not in the table also ends in DIRECT, so the result alone would not show that
    // a lookup was made. The resolver's record does.
    const auto asked = names.resolver().lookups();
    EXPECT_NE(std::find(asked.begin(), asked.end(), "unknown.corp.test"), asked.end());
}

// The variable is picked by the URL's scheme, and a socks5 address in it gives a SOCKS choice
// instead of an HTTP one.
TEST(ProxyResolverTest, EnvironmentSettings) {
    using K = pf::ProxyChoice::Kind;
    setenv("http_proxy", "http://127.0.0.1:3128/", 1);
    setenv("https_proxy", "socks5://127.0.0.1:1080", 1);
    setenv("no_proxy", "localhost,.skip.test", 1);
    std::string pac;
    EXPECT_EQ(pf::ProxyResolver::systemProxiesForURL(*pf::URL::create("http://a.test/"), &pac),
              (std::vector<pf::ProxyChoice>{{K::HTTP, "127.0.0.1", 3128}}));
    EXPECT_EQ(pf::ProxyResolver::systemProxiesForURL(*pf::URL::create("https://a.test/"), &pac),
              (std::vector<pf::ProxyChoice>{{K::SOCKS, "127.0.0.1", 1080}}));
    for (const char* direct : {"http://x.skip.test/", "http://127.0.0.1:8080/", "http://localhost/"}) {
        EXPECT_EQ(pf::ProxyResolver::systemProxiesForURL(*pf::URL::create(direct), &pac),
                  (std::vector<pf::ProxyChoice>{{K::Direct, "", 0}}))
            << direct;
    }
    // The script setting wins over http_proxy, which is still set here: the list comes back empty
    // and the script's address is left in `pac` for the caller to load.
    setenv("auto_proxy", "http://127.0.0.1:1/proxy.pac", 1);
    EXPECT_TRUE(pf::ProxyResolver::systemProxiesForURL(*pf::URL::create("http://a.test/"), &pac).empty());
    EXPECT_EQ(pac, "http://127.0.0.1:1/proxy.pac");
    // The environment outlives the test, so the variables are removed for those that follow. The
    // checks above are EXPECTs, which do not leave the function on failure, so this is still
    // reached.
    for (const char* v : {"http_proxy", "https_proxy", "no_proxy", "auto_proxy"})
        unsetenv(v);
}

} // namespace
