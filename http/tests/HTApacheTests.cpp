// Authentication against a real server: Debian's apache2 on a free loopback port, from files of the test's own,
// asking for Basic and Digest as a server (401) and as a forward proxy (407, CONNECT included).
#include "HTTestSupport.h"

#include "platform/crypto/Digest.h"
#include "platform/foundation/FileUtil.h"
#include "platform/net/HTTPAuthentication.h"
#include "platform/testing/LoopbackConnection.h"
#include "platform/testing/RealTimeWait.h"

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

using pf::FakeHttpServer;

namespace {

// Also the file SetUp looks for: when it isn't executable, the tests are skipped instead of
// failing.
const char* kApache = "/usr/sbin/apache2";
const char* kModules = "/usr/lib/apache2/modules/";

// One apache2 process with a configuration of its own, stopped and removed with the object.
class Apache {
public:
    // Everything the server reads must be on disk before the start command, so the password files
    // and documents are written first and the configuration last. A server that doesn't come up
    // leaves started false without throwing, so a test has to assert started before it uses url().
    explicit Apache(const std::string& body) {
        char dir[] = "/tmp/ht-apache-XXXXXX";
        // mkdtemp overwrites the six X's in place, which is why the template is a writable array.
        // It creates the directory with mode 0700; that is widened next because a server started
        // by root serves as nobody and still has to read the files inside.
        mDir = ::mkdtemp(dir);
        ::chmod(mDir.c_str(), 0755);
        port = pf::unusedLoopbackPorts(1).at(0);
        // The {SHA} form of a password file holds the base64 of the raw 20 digest bytes, not of
        // their hex text.
        write("passwd", "ann:{SHA}" + pf::base64Encode(sha1Of("secret")) + "\n");
        // A digest file stores the MD5 of user:realm:password in hex, so the realm is baked into
        // it. "vault" here must equal the AuthName in location() and forwardProxy(), or the right
        // password would be refused.
        write("digest", "ann:vault:" + pf::hexString(pf::md5Digest("ann:vault:secret")) + "\n");
        pf::FileUtil::createDirectories(mDir + "/htdocs");
        write("htdocs/basic", "apache basic");
        write("htdocs/digest", "apache digest");
        std::string conf = "ServerRoot " + mDir + "\nServerName 127.0.0.1\nListen 127.0.0.1:" + std::to_string(port) +
                           "\nPidFile " + mDir + "/httpd.pid\nErrorLog " + mDir + "/error.log\nDefaultRuntimeDir " +
                           mDir + "\nUser nobody\nGroup nogroup\nDocumentRoot " + mDir + "/htdocs\n";
        // Each name yields both the module symbol and its file: "auth_basic" becomes
        // auth_basic_module and mod_auth_basic.so. A directive used in a test's body needs its
        // module in this list, or the server refuses the configuration.
        for (const char* m : {"mpm_event", "authn_core", "authn_file", "authz_core", "authz_user", "auth_basic",
                              "auth_digest", "proxy", "proxy_http", "proxy_connect"})
            conf += std::string("LoadModule ") + m + "_module " + kModules + "mod_" + m + ".so\n";
        std::string rest = body;
        // Fills in the directory, which callers can't know when they build the body. The 5 is the
        // length of "@DIR@"; the loop ends because the directory's own name doesn't contain the
        // marker.
        for (size_t at; (at = rest.find("@DIR@")) != std::string::npos;)
            rest.replace(at, 5, mDir);
        write("httpd.conf", conf + rest);
        // The start command returns once the server has gone into the background, so a zero exit
        // status doesn't yet mean that the port accepts connections; the wait after it settles
        // that.
        std::string cmd = std::string(kApache) + " -f " + mDir + "/httpd.conf -k start";
        started = std::system(cmd.c_str()) == 0;
        // A readiness check of an outside process, not a wait for time to pass.
        started = started && pf::waitInRealTime([&] { return static_cast<bool>(pf::connectLoopback(port)); });
    }
    // The process isn't a child this object could wait for, so it is found through the PidFile
    // named in the configuration. Without that file there is nothing to stop and only the
    // directory is removed.
    ~Apache() {
        auto pid = pf::FileUtil::readFile(mDir + "/httpd.pid");
        if (pid) {
            // atoi gives 0 for text that isn't a number, and kill with 0 would signal the test's
            // own process group; hence the check for a positive value.
            pid_t p = static_cast<pid_t>(std::atoi(pid->c_str()));
            if (p > 0) {
                ::kill(p, SIGTERM);
                // Signal 0 delivers nothing and merely tests whether the process exists. The
                // directory is removed after this wait because a running server still has its log
                // and pid file there.
                pf::waitInRealTime([&] { return ::kill(p, 0) != 0; });
            }
        }
        pf::FileUtil::remove(mDir);
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port) + path; }

    int port = 0;
    bool started = false;

private:
    static std::string sha1Of(const std::string& text);
    // ASSERT_TRUE returns from the enclosing function, so it needs a void one and couldn't stand
    // in the constructor. A failure leaves write alone: the constructor carries on, with the
    // failure recorded against the test.
    void write(const std::string& name, const std::string& text) {
        ASSERT_TRUE(pf::FileUtil::writeFileAtomically(mDir + "/" + name, text, 0644));
    }
    std::string mDir;
};

} // namespace

#include <openssl/evp.h>

std::string Apache::sha1Of(const std::string& text) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(text.data(), text.size(), out, &len, EVP_sha1(), nullptr);
    // The length is passed because a digest may contain zero bytes, at which a plain C string
    // would end.
    return std::string(reinterpret_cast<char*>(out), len);
}

class HTApacheTest : public HTTestBase {
protected:
    void SetUp() override {
        HTTestBase::SetUp();
        // GTEST_SKIP returns from SetUp and the test body doesn't run, but TearDown still does.
        if (::access(kApache, X_OK) != 0) GTEST_SKIP() << "apache2-bin is not installed";
        HTRequest::clearSession();
        for (auto& e : HTRequest::sessionProxyCredentialsStore())
            HTRequest::removeProxyAuthenticationCredentialsFromSessionStore(e->credentials);
    }
    void TearDown() override {
        HTTestBase::TearDown();
        HTRequest::clearSession();
        for (auto& e : HTRequest::sessionProxyCredentialsStore())
            HTRequest::removeProxyAuthenticationCredentialsFromSessionStore(e->credentials);
    }
    // The scheme name selects matching directives and file: "Digest" gives AuthType Digest,
    // AuthDigestProvider and the digest file, "Basic" gives AuthBasicProvider and passwd.
    static std::string location(const std::string& path, const std::string& scheme) {
        return "<Location " + path + ">\nAuthType " + scheme + "\nAuthName \"vault\"\nAuth" + scheme +
               "Provider file\nAuthUserFile @DIR@/" + (scheme == "Basic" ? "passwd" : "digest") +
               "\nRequire valid-user\n</Location>\n";
    }
    // Apache tunnels to ports 443 and 563 unless told otherwise, so the port of the TLS test
    // server has to be allowed by name.
    static std::string forwardProxy(const std::string& scheme, int connectPort) {
        return "ProxyRequests On\nAllowCONNECT " + std::to_string(connectPort) + "\n<Proxy *>\nAuthType " + scheme +
               "\nAuthName \"vault\"\nAuth" + scheme + "Provider file\nAuthUserFile @DIR@/" +
               (scheme == "Basic" ? "passwd" : "digest") + "\nRequire valid-user\n</Proxy>\n";
    }
};

TEST_F(HTApacheTest, BasicAndDigestAsServer) {
    Apache apache(location("/basic", "Basic") + location("/digest", "Digest"));
    ASSERT_TRUE(apache.started);
    for (const char* path : {"/basic", "/digest"}) {
        for (const char* password : {"secret", "wrong"}) {
            SCOPED_TRACE(std::string(path) + " " + password);
            // The run with "secret" leaves a session entry behind, which could answer for the
            // "wrong" run that follows.
            HTRequest::clearSession();
            delegate = std::make_shared<RecordingDelegate>();
            auto r = HTRequest::requestWithURL(pf::URL::create(apache.url(path)));
            r->setDelegate(delegate);
            // Holds the credentials back until asked, so that the server's own 401 is what gets
            // parsed and answered.
            r->setShouldPresentCredentialsBeforeChallenge(false);
            r->setUsername("ann");
            r->setPassword(password);
            ASSERT_TRUE(run(r));
            if (std::string(password) == "secret") {
                EXPECT_TRUE(delegate->finished) << errorText(r);
                // Skips the leading slash: "/basic" expects the body "apache basic".
                EXPECT_EQ(r->responseString(), std::string("apache ") + (path + 1));
                EXPECT_EQ(r->authenticationScheme(), path[1] == 'b' ? "Basic" : "Digest");
            } else {
                EXPECT_TRUE(delegate->failed);
                EXPECT_EQ(errorText(r), "Authentication needed");
            }
        }
    }
}

TEST_F(HTApacheTest, BasicAndDigestAsForwardProxyWithConnect) {
    server.route("/plain", FakeHttpServer::Response::text(200, "through the proxy"));
    FakeHttpServer secure(FakeHttpServer::selfSignedTLS());
    secure.route("/tls", FakeHttpServer::Response::text(200, "through the tunnel"));
    for (const char* scheme : {"Basic", "Digest"}) {
        // The proxy block carries one scheme, so each scheme gets a server of its own, stopped at
        // the end of the pass.
        Apache apache(forwardProxy(scheme, secure.port()));
        ASSERT_TRUE(apache.started);
        for (bool tunnel : {false, true}) {
            for (const char* password : {"secret", "wrong"}) {
                SCOPED_TRACE(std::string(scheme) + (tunnel ? " CONNECT " : " plain ") + password);
                // A tunnel left open by the run with "secret" would carry the next request without
                // a new CONNECT, and the wrong password would go unnoticed.
                HTRequest::resetPersistentConnectionsForTesting();
                for (auto& e : HTRequest::sessionProxyCredentialsStore())
                    HTRequest::removeProxyAuthenticationCredentialsFromSessionStore(e->credentials);
                delegate = std::make_shared<RecordingDelegate>();
                auto r = HTRequest::requestWithURL(pf::URL::create(tunnel ? secure.url("/tls") : server.url("/plain")));
                r->setDelegate(delegate);
                r->setValidatesSecureCertificate(false);
                // With the dialog off, a refused password ends the request instead of waiting for
                // somebody to type another.
                r->setShouldPresentProxyAuthenticationDialog(false);
                r->setProxyHost("127.0.0.1");
                r->setProxyPort(apache.port);
                r->setProxyUsername("ann");
                r->setProxyPassword(password);
                ASSERT_TRUE(run(r));
                if (std::string(password) == "secret") {
                    EXPECT_TRUE(delegate->finished) << errorText(r);
                    EXPECT_EQ(r->responseString(), tunnel ? "through the tunnel" : "through the proxy");
                    EXPECT_EQ(r->proxyAuthenticationScheme(), scheme);
                } else {
                    EXPECT_TRUE(delegate->failed);
                    EXPECT_EQ(errorText(r), "Authentication needed");
                }
            }
        }
    }
}
