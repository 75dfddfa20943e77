// The fake server's challenges checked by independent clients: curl and python3's urllib, each with the right
// password (accepted) and a wrong one (refused), as a server and as a proxy.
#include "platform/testing/FakeHttpServer.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

using pf::FakeHttpServer;

namespace {

// Returns what the command printed on standard output. Its exit status is not passed on, so a tool
// that fails shows up as empty or unexpected text in the caller's comparison.
std::string run(const std::string& command) {
    std::string out;
    // The deleter is `pclose`, which also waits for the child, so the command has ended by the
    // time this function returns.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen((command + " 2>/dev/null").c_str(), "r"), ::pclose);
    if (!pipe) return out;
    std::array<char, 256> buf;
    while (size_t n = std::fread(buf.data(), 1, buf.size(), pipe.get()))
        out.append(buf.data(), n);
    return out;
}

// `command -v` is the shell's own lookup: it exits with 0 only when the name can be run.
bool haveTool(const char* name) {
    return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

FakeHttpServer::Challenge challenge(const std::string& scheme, bool proxy) {
    return FakeHttpServer::Challenge::make(scheme, "vault", "ann", "secret", "CORP", proxy);
}

// A challenge with an empty scheme list, which the tests pass for the same path to end a case
// before the next one sets its own.
FakeHttpServer::Challenge noChallenge() {
    FakeHttpServer::Challenge c;
    c.schemes.clear();
    return c;
}

} // namespace

// One server plays both parts, since it is created with the proxy option on: the clients use its
// port as the origin of /secret and as the proxy in front of it.
class FakeHttpServerAuthTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The skip returns from `SetUp` before the server exists. That is fine because googletest
        // then leaves out the test body, which would use the null pointer.
        if (!haveTool("curl") || !haveTool("python3")) GTEST_SKIP() << "curl and python3 are needed";
        FakeHttpServer::Options o;
        o.proxy = true;
        server = std::make_unique<FakeHttpServer>(o);
        server->route("/secret", FakeHttpServer::Response::text(200, "secret"));
    }
    std::string port() const { return std::to_string(server->port()); }
    std::unique_ptr<FakeHttpServer> server;
};

TEST_F(FakeHttpServerAuthTest, CurlAsClientOfServerAndProxy) {
    struct C {
        const char* scheme;
        bool proxy;
        const char* flag;
    } cases[] = {{"Basic", false, "--basic"},      {"Digest", false, "--digest"},      {"NTLM", false, "--ntlm"},
                 {"Basic", true, "--proxy-basic"}, {"Digest", true, "--proxy-digest"}, {"NTLM", true, "--proxy-ntlm"}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.flag);
        server->requireAuthentication(c.proxy ? "*" : "/secret", challenge(c.scheme, c.proxy));
        for (const char* password : {"secret", "wrong"}) {
            // The four backslashes in the source are two in the string, and the shell turns those
            // into one, so curl receives CORP\ann.
            std::string user = std::string(c.scheme) == "NTLM" ? "CORP\\\\ann" : "ann";
            // The body goes to /dev/null and `-w` prints the status, so the output of `run` is
            // just the final code, after the extra round trips that Digest and NTLM need.
            std::string cmd = "curl -s -o /dev/null -w '%{http_code}' --noproxy '' " + std::string(c.flag) +
                              (c.proxy ? " -x http://127.0.0.1:" + port() + " -U " : " -u ") + user + ":" + password +
                              " http://127.0.0.1:" + port() + "/secret";
            // A wrong password must leave the refusal of the party that asked: 407 from a proxy,
            // 401 from a server.
            EXPECT_EQ(run(cmd), std::string(password) == "secret" ? "200" : (c.proxy ? "407" : "401")) << cmd;
        }
        server->requireAuthentication(c.proxy ? "*" : "/secret", noChallenge());
    }
}

TEST_F(FakeHttpServerAuthTest, CurlThroughAnAuthenticatedTunnel) {
    // An https target makes curl open a CONNECT tunnel through the proxy, so the proxy's challenge
    // has to be met before this second server sees any request. Its certificate is self-signed,
    // hence `-k` in the command.
    FakeHttpServer secure(FakeHttpServer::selfSignedTLS());
    secure.route("/s", FakeHttpServer::Response::text(200, "s"));
    for (const char* scheme : {"Basic", "Digest", "NTLM"}) {
        SCOPED_TRACE(scheme);
        server->requireAuthentication("*", challenge(scheme, true));
        std::string flag = std::string("--proxy-") + (scheme[0] == 'B'   ? "basic"
                                                      : scheme[0] == 'D' ? "digest"
                                                                         : "ntlm");
        std::string user = std::string(scheme) == "NTLM" ? "CORP\\\\ann" : "ann";
        for (const char* password : {"secret", "wrong"}) {
            std::string cmd = "curl -k -s -o /dev/null -w '%{http_code}' " + flag + " -x http://127.0.0.1:" + port() +
                              " -U " + user + ":" + password + " https://127.0.0.1:" + std::to_string(secure.port()) +
                              "/s";
            std::string code = run(cmd);
            if (std::string(password) == "secret")
                EXPECT_EQ(code, "200") << cmd;
            else
                EXPECT_NE(code, "200") << cmd;
        }
    }
}

TEST_F(FakeHttpServerAuthTest, PythonDigestHandlers) {
    // The script takes mode, port and password in that order and prints only the status. In server
    // mode the empty `ProxyHandler` keeps proxy settings of the environment out; in proxy mode the
    // password is filed under the proxy's host and port instead of the URL.
    const char* script = R"PY(
import sys, urllib.request, urllib.error
mode, port, password = sys.argv[1], sys.argv[2], sys.argv[3]
url = "http://127.0.0.1:%s/secret" % port
pm = urllib.request.HTTPPasswordMgrWithDefaultRealm()
if mode == "server":
    pm.add_password(None, url, "ann", password)
    opener = urllib.request.build_opener(urllib.request.ProxyHandler({}), urllib.request.HTTPDigestAuthHandler(pm))
else:
    pm.add_password(None, "127.0.0.1:%s" % port, "ann", password)
    opener = urllib.request.build_opener(urllib.request.ProxyHandler({"http": "http://127.0.0.1:%s" % port}),
                                         urllib.request.ProxyDigestAuthHandler(pm))
try:
    print(opener.open(url, timeout=10).status, end="")
except urllib.error.HTTPError as e:
    print(e.code, end="")
)PY";
    std::string path = ::testing::TempDir() + "/digest_client.py";
    FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_TRUE(f);
    std::fputs(script, f);
    // Closing flushes the script to disk, which must happen before python3 reads it.
    std::fclose(f);
    for (bool proxy : {false, true}) {
        SCOPED_TRACE(proxy ? "ProxyDigestAuthHandler" : "HTTPDigestAuthHandler");
        server->requireAuthentication(proxy ? "*" : "/secret", challenge("Digest", proxy));
        std::string mode = proxy ? "proxy" : "server";
        EXPECT_EQ(run("python3 " + path + " " + mode + " " + port() + " secret"), "200");
        // After its retries urllib gives up with its own 401, for a proxy too.
        EXPECT_EQ(run("python3 " + path + " " + mode + " " + port() + " wrong"), "401");
        server->requireAuthentication(proxy ? "*" : "/secret", noChallenge());
    }
    std::remove(path.c_str());
}
