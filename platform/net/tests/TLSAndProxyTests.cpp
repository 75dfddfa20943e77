/*
 * Checks how HTTP read streams behave over TLS and through proxies, with local fake servers at
 * both ends and certificates issued on the spot. Each test sets up servers, runs exchanges on the
 * main run loop and compares the outcome with what the servers logged. Two kinds of state outlive
 * a single stream: the trusted roots, which are set through static calls and cleared after each
 * test, and the persistent connections, which later streams find again by their stream ID. Tests
 * that count connections therefore choose IDs and servers with care.
 */
#include "platform/net/HTTPAuthentication.h"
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

    // Roots are added through a static call and belong to no stream, so one left behind would make
    // a later test trust certificates it expects to be rejected.
    void TearDown() override { pf::HTTPReadStream::removeTrustedRootCertificates(); }

    FakeHttpServer::Options tlsOptions(const pf::PemIdentity& id) {
        FakeHttpServer::Options o;
        o.tls = true;
        o.certificatePem = id.certificatePem;
        o.privateKeyPem = id.privateKeyPem;
        return o;
    }
};

// Each row pairs a server identity with a trusted or untrusted root and with validation on or off.
// The outcome is either the whole body or one exact error code.
TEST_F(TLSTest, ValidationDecidesOverUntrustedCertificates) {
    ASSERT_TRUE(ca);
    auto selfSigned = pf::CertificateAuthority::selfSigned("127.0.0.1", {"localhost"}, {"127.0.0.1"});
    auto issued = ca->issue("127.0.0.1", {"localhost"}, {"127.0.0.1"});
    // Issued by the same authority and for the same names as the good certificate, so in its row,
    // where the root is trusted, expiry is the one thing left to object to.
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
        // Starts each row without roots, so the result does not depend on whether an earlier row
        // added one.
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
            // A rejected certificate must stop the exchange before the request goes out, so the
            // server has seen nothing.
            EXPECT_EQ(server.requestCount(), 0u);
        }
    }
}

// Makes the same request twice, first without and then with a client certificate. The server's
// root is trusted for both, so the missing client identity is what sets the first one apart.
TEST_F(TLSTest, ClientIdentityIsPresentedWhenTheServerAsksForOne) {
    auto serverId = ca->issue("127.0.0.1", {}, {"127.0.0.1"});
    // It names no host or address; its subject is what the server reports back at the end of the
    // test.
    auto clientId = ca->issue("uploader", {}, {});
    pf::HTTPReadStream::addTrustedRootCertificate(ca->certificatePem());
    auto options = tlsOptions(serverId);
    // Makes the server demand a client certificate issued by this authority.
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
    // One entry for two attempts: the refused exchange never got as far as a logged request.
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_NE(reqs[0].clientCertificateSubject.find("uploader"), std::string::npos);
}

// One fake proxy serves all rows, and the stream's proxy type decides how it is addressed. The
// body tells who answered: for the plain HTTP row the proxy itself replies with the full URL it
// was asked for, while in the other rows the origin's own text comes through.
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
        // What the proxy logs as the method; a SOCKS exchange appears there as "SOCKS" and not as
        // the GET inside it.
        const char* proxyMethod;
    } cases[] = {
        {"http proxy", origin.url("/o"), pf::ProxySettings::Type::HTTP, "via proxy " + origin.url("/o"), "GET"},
        {"https through CONNECT", secureOrigin.url("/o"), pf::ProxySettings::Type::HTTPS, "secure origin", "CONNECT"},
        {"socks", origin.url("/o"), pf::ProxySettings::Type::SOCKS, "origin", "SOCKS"},
        {"https through socks", secureOrigin.url("/o"), pf::ProxySettings::Type::SOCKS, "secure origin", "SOCKS"},
    };
    // The proxy's log grows over the whole table, so each row must add exactly one entry: the
    // first takes it from 0 to 1, the last from 3 to 4.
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

// A GET through the proxy's tunnel on a persistent stream bound to connection record `id`, with proxy credentials.
std::shared_ptr<StreamExchange> tunnelled(const std::string& url, int proxyPort, long id,
                                          const std::string& proxyAuthorization = "") {
    auto m = pf::HTTPMessage::createRequest("GET", pf::URL::create(url), pf::HTTPMessage::kHTTPVersion1_1);
    // The credentials are meant for the proxy; the CONNECT it logs is expected to carry this
    // field.
    if (!proxyAuthorization.empty()) m->setHeaderField("Proxy-Authorization", proxyAuthorization);
    auto stream = pf::HTTPReadStream::create(m);
    pf::TLSSettings tls;
    // The origins used with this helper have self-signed certificates, which validation would
    // reject.
    tls.validatesCertificateChain = false;
    stream->setTLSSettings(tls);
    pf::ProxySettings p;
    p.type = pf::ProxySettings::Type::HTTPS;
    p.host = "127.0.0.1";
    p.port = proxyPort;
    stream->setProxy(p);
    // Being persistent and sharing a stream ID is what lets a later call with the same ID take
    // over the connection of an earlier one.
    stream->setPersistent(true);
    stream->setStreamID(id);
    return StreamExchange::start(std::move(stream));
}

// Each row sends two requests under one stream ID: the first without credentials is answered 407,
// the second carries them. How the 407 is framed decides whether the second may travel on the
// first one's connection, which shows in reusedConnection() and in the proxy's connection count.
TEST_F(TLSTest, AProxyRefusalOfConnectKeepsItsConnectionOnlyWhenItsFramingAllows) {
    FakeHttpServer secure(FakeHttpServer::selfSignedTLS());
    secure.route("/s", FakeHttpServer::Response::text(200, "secure"));
    const std::string basic = "Basic " + pf::base64Encode("ann:secret");
    struct Case {
        const char* name;
        bool http10, closes, chunked, untilClose, silent;
        const char* connection; // the answer's "Connection" line, when any
        bool kept;
        // Empty in rows without chunks of their own. With size 5 and "helloworld", the line break
        // due after "hello" is missing, so the end of the body cannot be trusted. In the 64 KiB
        // row the sizes 0x8000 and 0x8001 add up to 32768 + 32769 = 65537, one byte over 65536,
        // and the connection is given up although the framing is valid.
        std::string chunks = {}; // a chunked body written verbatim
    } cases[] = {
        {"HTTP/1.1 with Content-Length", false, false, false, false, false, nullptr, true},
        {"HTTP/1.1 naming keep-alive", false, false, false, false, false, "keep-alive", true},
        {"HTTP/1.0 with keep-alive", true, false, false, false, false, "Keep-Alive", true},
        {"Connection: close", false, true, false, false, false, nullptr, false},
        {"close among other tokens", false, true, false, false, false, "TE", false},
        {"chunked body", false, false, true, false, false, nullptr, true},
        {"chunks with extensions and a trailer", false, false, true, false, false, nullptr, true,
         "5;name=v\r\nhello\r\n6 \r\n world\r\n0\r\nX-Trailer: 1\r\n\r\n"},
        {"a chunk size that is not hexadecimal", false, false, true, false, false, nullptr, false,
         "zz\r\nhello\r\n0\r\n\r\n"},
        {"a chunk longer than its size", false, false, true, false, false, nullptr, false,
         "5\r\nhelloworld\r\n0\r\n\r\n"},
        {"chunks over 64 KiB", false, false, true, false, false, nullptr, false,
         "8000\r\n" + std::string(0x8000, 'a') + "\r\n8001\r\n" + std::string(0x8001, 'b') + "\r\n0\r\n\r\n"},
        {"body until the connection ends", false, false, false, true, false, nullptr, false},
        {"HTTP/1.0 without keep-alive", true, false, false, false, false, nullptr, false},
        {"kept, then closed without a word", false, false, false, false, true, nullptr, false},
    };
    // Raised before use, so rows run from 9101 upwards and none can pick up a connection left by
    // another.
    long id = 9100;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeHttpServer::Options o;
        o.proxy = true;
        // A new proxy for each row lets its connection count start from zero and end at exactly 1
        // or 2.
        FakeHttpServer proxy(o);
        auto ch = FakeHttpServer::Challenge::make("Basic", "vault", "ann", "secret", "", true);
        ch.answerHttp10 = c.http10;
        ch.answerCloses = c.closes;
        ch.answerChunked = c.chunked;
        ch.answerChunks = c.chunks;
        ch.answerUntilClose = c.untilClose;
        ch.answerClosesSilently = c.silent;
        if (c.connection) ch.answerHeaders.set("Connection", c.connection);
        proxy.requireAuthentication("*", ch);
        ++id;
        auto refused = tunnelled(secure.url("/s"), proxy.port(), id);
        ASSERT_TRUE(refused->finish(driver));
        // A refused CONNECT counts as a reply: the stream ends normally with status 407 and
        // reports no error.
        ASSERT_TRUE(refused->ended) << (refused->error ? refused->error->description() : "");
        ASSERT_TRUE(refused->response);
        EXPECT_EQ(refused->response->statusCode(), 407);
        EXPECT_EQ(refused->body, ""); // the proxy's page is dropped

        // The answer with credentials goes on the same connection when it was kept, on a new one otherwise.
        if (c.silent) {
            // Waits until the proxy has really closed its side, so the second request meets a
            // connection that is already dead and must not be sent on it.
            ASSERT_TRUE(driver.runMainUntil([&] { return proxy.openConnectionCount() == 0; }, 0));
        }
        auto answered = tunnelled(secure.url("/s"), proxy.port(), id, basic);
        // The first stream is closed only after the second has opened, so a kept connection has to
        // pass over while the first stream is still open.
        refused->stream->close();
        ASSERT_TRUE(answered->finish(driver));
        ASSERT_TRUE(answered->ended) << (answered->error ? answered->error->description() : "");
        EXPECT_EQ(answered->body, "secure");
        EXPECT_EQ(answered->stream->reusedConnection(), c.kept);
        EXPECT_EQ(proxy.connectionCount(), c.kept ? 1 : 2);
        auto log = proxy.requests();
        // Two entries in every row, the refused CONNECT and the accepted one; the GET inside the
        // tunnel does not appear in the proxy's log.
        ASSERT_EQ(log.size(), 2u);
        EXPECT_EQ(log[1].method, "CONNECT");
        EXPECT_EQ(log[1].headers.get("Proxy-Authorization"), basic);
        answered->stream->close();
    }
}

// Keeps the stream ID and the proxy but changes the target. Neither a connection left by a 407 nor
// a finished tunnel to the first server may be used for the second, as the tunnel would lead to
// the wrong origin.
TEST_F(TLSTest, ConnectionsThroughAProxyServeOnlyTheirOwnTarget) {
    FakeHttpServer first(FakeHttpServer::selfSignedTLS()), second(FakeHttpServer::selfSignedTLS());
    first.route("/s", FakeHttpServer::Response::text(200, "first"));
    second.route("/s", FakeHttpServer::Response::text(200, "second"));
    FakeHttpServer::Options o;
    o.proxy = true;
    FakeHttpServer proxy(o);
    FakeHttpServer::Challenge none; // no scheme: the proxy lets CONNECT pass
    none.schemes.clear();
    none.proxy = true;
    for (bool refusedFirst : {true, false}) {
        SCOPED_TRACE(refusedFirst ? "after a refused CONNECT" : "after a tunnel");
        proxy.requireAuthentication(
            "*", refusedFirst ? FakeHttpServer::Challenge::make("Basic", "vault", "ann", "secret", "", true) : none);
        // The proxy is shared by both passes, so the count is taken relative to this: it should go
        // from 0 to 2, then from 2 to 4.
        int connections = proxy.connectionCount();
        long id = refusedFirst ? 9201 : 9202;
        auto earlier = tunnelled(first.url("/s"), proxy.port(), id);
        ASSERT_TRUE(earlier->finish(driver));
        ASSERT_TRUE(earlier->ended);
        EXPECT_EQ(earlier->response->statusCode(), refusedFirst ? 407 : 200);
        // After the refused pass this lifts the demand for credentials, so the second CONNECT can
        // succeed without any.
        proxy.requireAuthentication("*", none);
        // Another target on the same record: its own connection and its own CONNECT.
        auto later = tunnelled(second.url("/s"), proxy.port(), id);
        ASSERT_TRUE(later->finish(driver));
        earlier->stream->close();
        ASSERT_TRUE(later->ended) << (later->error ? later->error->description() : "");
        EXPECT_EQ(later->body, "second");
        EXPECT_FALSE(later->stream->reusedConnection());
        EXPECT_EQ(proxy.connectionCount(), connections + 2);
        later->stream->close();
    }
}

} // namespace
