#include "platform/net/NetErrors.h"
#include "platform/net/tests/StreamTestSupport.h"
#include "platform/testing/CertificateAuthority.h"
#include "platform/testing/FakeHttpServer.h"

#include <gtest/gtest.h>

using pf::FakeHttpServer;

namespace {

class TLSTest : public ::testing::Test {
protected:
    pf::RunLoopDriver driver;
    std::unique_ptr<pf::CertificateAuthority> ca = pf::CertificateAuthority::create("Test Root");

    void TearDown() override { pf::HTTPReadStream::removeTrustedRootCertificates(); }

    FakeHttpServer::Options tlsOptions(const pf::PemIdentity& id) {
        FakeHttpServer::Options o;
        o.tls = true;
        o.certificatePem = id.certificatePem;
        o.privateKeyPem = id.privateKeyPem;
        return o;
    }
};

TEST_F(TLSTest, ValidationDecidesOverUntrustedCertificates) {
    ASSERT_TRUE(ca);
    auto selfSigned = pf::CertificateAuthority::selfSigned("127.0.0.1", {"localhost"}, {"127.0.0.1"});
    auto issued = ca->issue("127.0.0.1", {"localhost"}, {"127.0.0.1"});
    auto expired = ca->issue("127.0.0.1", {"localhost"}, {"127.0.0.1"}, -1);
    auto otherName = ca->issue("elsewhere", {"elsewhere.example"}, {});
    struct Case {
        const char* name;
        pf::PemIdentity identity;
        bool trustRoot;
        bool validate;
        long expectedCode; // 0: success
    } cases[] = {
        {"self-signed, validated", selfSigned, false, true, pf::errSSLNoRootCert},
        {"self-signed, not validated", selfSigned, false, false, 0},
        {"unknown authority", issued, false, true, pf::errSSLUnknownRootCert},
        {"trusted authority", issued, true, true, 0},
        {"expired", expired, true, true, pf::errSSLCertExpired},
        {"wrong name", otherName, true, true, pf::errSSLXCertChainInvalid},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pf::HTTPReadStream::removeTrustedRootCertificates();
        if (c.trustRoot) pf::HTTPReadStream::addTrustedRootCertificate(ca->certificatePem());
        FakeHttpServer server(tlsOptions(c.identity));
        server.route("/s", FakeHttpServer::Response::text(200, "secret"));
        pf::TLSSettings tls;
        tls.validatesCertificateChain = c.validate;
        auto x = StreamExchange::start(server.url("/s"), &tls);
        ASSERT_TRUE(x->finish(driver));
        if (c.expectedCode == 0) {
            ASSERT_TRUE(x->ended) << (x->error ? x->error->description() : "");
            EXPECT_EQ(x->body, "secret");
            ASSERT_EQ(server.requests().size(), 1u);
            EXPECT_TRUE(server.requests()[0].tls);
        } else {
            ASSERT_TRUE(x->error);
            EXPECT_EQ(x->error->domain(), pf::kOSStatusErrorDomain);
            EXPECT_EQ(x->error->code(), c.expectedCode);
            EXPECT_EQ(server.requestCount(), 0u);
        }
    }
}

TEST_F(TLSTest, ClientIdentityIsPresentedWhenTheServerAsksForOne) {
    auto serverId = ca->issue("127.0.0.1", {}, {"127.0.0.1"});
    auto clientId = ca->issue("uploader", {}, {});
    pf::HTTPReadStream::addTrustedRootCertificate(ca->certificatePem());
    auto options = tlsOptions(serverId);
    options.clientCAPem = ca->certificatePem();
    FakeHttpServer server(options);
    server.route("/id", FakeHttpServer::Response::text(200, "hi"));

    pf::TLSSettings without;
    auto refused = StreamExchange::start(server.url("/id"), &without);
    ASSERT_TRUE(refused->finish(driver));
    EXPECT_TRUE(refused->error);

    pf::TLSSettings with;
    with.certificateChainPem = {clientId.certificatePem};
    with.privateKeyPem = clientId.privateKeyPem;
    auto accepted = StreamExchange::start(server.url("/id"), &with);
    ASSERT_TRUE(accepted->finish(driver));
    ASSERT_TRUE(accepted->ended) << (accepted->error ? accepted->error->description() : "");
    auto reqs = server.requests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_NE(reqs[0].clientCertificateSubject.find("uploader"), std::string::npos);
}

TEST_F(TLSTest, ProxiesCarryPlainAndTunnelledExchanges) {
    auto issued = ca->issue("127.0.0.1", {}, {"127.0.0.1"});
    pf::HTTPReadStream::addTrustedRootCertificate(ca->certificatePem());
    FakeHttpServer origin;
    origin.route("/o", FakeHttpServer::Response::text(200, "origin"));
    FakeHttpServer secureOrigin(tlsOptions(issued));
    secureOrigin.route("/o", FakeHttpServer::Response::text(200, "secure origin"));
    FakeHttpServer::Options proxyOptions;
    proxyOptions.proxy = true;
    FakeHttpServer proxy(proxyOptions);
    // A plain HTTP proxy is asked with the whole URL and answers itself.
    proxy.setDefaultHandler(
        [](const FakeHttpServer::Request& r) { return FakeHttpServer::Response::text(200, "via proxy " + r.target); });

    struct Case {
        const char* name;
        std::string url;
        pf::ProxySettings::Type type;
        std::string body;
        const char* proxyMethod;
    } cases[] = {
        {"http proxy", origin.url("/o"), pf::ProxySettings::Type::HTTP, "via proxy " + origin.url("/o"), "GET"},
        {"https through CONNECT", secureOrigin.url("/o"), pf::ProxySettings::Type::HTTPS, "secure origin", "CONNECT"},
        {"socks", origin.url("/o"), pf::ProxySettings::Type::SOCKS, "origin", "SOCKS"},
        {"https through socks", secureOrigin.url("/o"), pf::ProxySettings::Type::SOCKS, "secure origin", "SOCKS"},
    };
    size_t seen = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pf::ProxySettings p;
        p.type = c.type;
        p.host = "127.0.0.1";
        p.port = proxy.port();
        pf::TLSSettings tls;
        auto x = StreamExchange::start(c.url, &tls, &p);
        ASSERT_TRUE(x->finish(driver));
        ASSERT_TRUE(x->ended) << (x->error ? x->error->description() : "");
        EXPECT_EQ(x->body, c.body);
        auto reqs = proxy.requests();
        ASSERT_EQ(reqs.size(), seen + 1);
        EXPECT_EQ(reqs.back().method, c.proxyMethod);
        seen = reqs.size();
        x->stream->close();
    }
}

} // namespace
