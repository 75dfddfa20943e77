// The demo's SDK hosts (plain and TLS) hold as the media server does: every request gets its empty success, a body is
// dropped as it comes and one past the bound refused, and connections end when their client asks, when it sends
// nothing in time, and past the bound, giving their descriptors back.
#include <gtest/gtest.h>

#include <openssl/ssl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <memory>
#include <string>
#include <vector>

#include "demo/servers/DemoServers.h"
#include "demo/tests/LoopbackHttp.h"
#include "platform/base/Clock.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/UniqueFd.h"
#include "platform/testing/FakeClock.h"
#include "platform/testing/LoopbackConnection.h"
#include "platform/testing/ProcessResources.h"
#include "platform/testing/RealTimeWait.h"
#include "platform/testing/TempHome.h"

namespace {

using demotest::HttpClient;

// Sends the request on a connection of its own, over TLS for `tls` (the certificate taken unchecked, as the app's
// SDKs take this host's), and reads the reply until the server ends the connection.
std::string exchange(int port, bool tls, const std::string& request) {
    pf::UniqueFd fd = pf::connectLoopback(static_cast<std::uint16_t>(port));
    pf::limitReads(fd.get());
    // The request's record follows the handshake's last at once, not after the server's delayed acknowledgement.
    const int one = 1;
    ::setsockopt(fd.get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    std::string reply;
    char buffer[65536];
    if (!tls) {
        if (pf::FileUtil::writeAll(fd.get(), request)) {
            for (ssize_t n; (n = ::recv(fd.get(), buffer, sizeof buffer, 0)) > 0;) {
                reply.append(buffer, static_cast<std::size_t>(n));
            }
        }
        return reply;
    }
    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    SSL* ssl = context ? SSL_new(context) : nullptr;
    if (ssl && SSL_set_fd(ssl, fd.get()) == 1 && SSL_connect(ssl) == 1 &&
        SSL_write(ssl, request.data(), static_cast<int>(request.size())) == static_cast<int>(request.size())) {
        for (int n; (n = SSL_read(ssl, buffer, sizeof buffer)) > 0;) {
            reply.append(buffer, static_cast<std::size_t>(n));
        }
    }
    SSL_free(ssl);
    SSL_CTX_free(context);
    return reply;
}

int statusOf(const std::string& reply) {
    return reply.size() > 12 ? std::atoi(reply.c_str() + 9) : 0;
}

std::string post(const std::string& fields, const std::string& body) {
    return "POST /log HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" + fields + "\r\n" + body;
}

// The demo's servers as demo_server runs them, on a virtual clock the test moves.
struct SdkHosts : ::testing::Test {
    pf::TempHome home;
    std::shared_ptr<pf::FakeClock> clock = pf::FakeClock::install();
    std::unique_ptr<demo::DemoServers> servers;

    void SetUp() override {
        servers = std::make_unique<demo::DemoServers>(KM_DEMO_SEED, KM_DEMO_MEDIA_DIR);
        ASSERT_EQ(servers->loadError(), "");
        servers->serveBounded([](const std::string&) {});
    }
    void TearDown() override {
        servers.reset();
        pf::Clock::setShared(nullptr);
    }
    struct Host {
        const char* name;
        demo::DemoHttpServer& server;
        bool tls;
    };
    std::vector<Host> hosts() { return {{"plain", servers->sdkServer, false}, {"TLS", servers->sdkTLSServer, true}}; }
};

TEST_F(SdkHosts, EveryRequestGetsAnEmptySuccessAndABodyPastTheBoundIsRefused) {
    const std::uint64_t bound = demo::DemoServers::kMaxSDKBodyBytes;
    const std::string chunk = "100000\r\n" + std::string(0x100000, 'c') + "\r\n";
    std::string pastTheBound;
    for (std::uint64_t size = 0; size <= bound; size += 0x100000) {
        pastTheBound += chunk;
    }
    const struct {
        const char* what;
        std::string request;
        int status;
    } cases[] = {
        {"a GET", "GET /config?app=1 HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n", 200},
        {"a small log", post("Content-Type: application/json\r\nContent-Length: 11\r\n", R"({"log":"x"})"), 200},
        {"a body of the bound's size", post("Content-Length: " + std::to_string(bound) + "\r\n", std::string(bound, 'b')),
         200},
        {"a chunked body", post("Transfer-Encoding: chunked\r\n", chunk + "0\r\n\r\n"), 200},
        // Refused from its head, before any of its body.
        {"a length past the bound", post("Content-Length: " + std::to_string(bound + 1) + "\r\n", ""), 413},
        {"a chunked body past the bound", post("Transfer-Encoding: chunked\r\n", pastTheBound + "0\r\n\r\n"), 413},
    };
    for (const Host& host : hosts()) {
        for (const auto& c : cases) {
            const std::string reply = exchange(host.server.port(), host.tls, c.request);
            EXPECT_EQ(statusOf(reply), c.status) << host.name << ", " << c.what << ": " << reply.substr(0, 200);
            EXPECT_EQ(demotest::body(reply), "{}") << host.name << ", " << c.what;
        }
    }
}

// Connections end when their client asks, when no request comes in time, and past the bound (the one waiting longest
// without a request making room): their sockets go.
TEST_F(SdkHosts, ConnectionsEndWhenAskedWhenSilentAndPastTheBoundGivingBackTheirDescriptors) {
    for (const Host& host : hosts()) {
        for (int i = 0; i < 200; ++i) {
            ASSERT_EQ(statusOf(exchange(host.server.port(), host.tls, post("Content-Length: 2\r\n", "{}"))), 200)
                << host.name << " request " << i;
        }
        const int bound = static_cast<int>(demo::DemoServers::kSDKConnections);
        // The bound's number taken in one after the other, then ten more.
        ASSERT_TRUE(pf::waitInRealTime([&] { return host.server.openConnectionCount() == 0; })) << host.name;
        std::vector<std::unique_ptr<HttpClient>> silent;
        for (int i = 0; i < bound + 10; ++i) {
            silent.push_back(std::make_unique<HttpClient>(host.server.port()));
            if (i < bound) {
                ASSERT_TRUE(pf::waitInRealTime([&] { return host.server.openConnectionCount() == i + 1; }));
                clock->advance(0.001);
            }
        }
        // Past the bound each new one closed the one waiting longest: the first eleven have ended.
        EXPECT_EQ(statusOf(exchange(host.server.port(), host.tls, post("Content-Length: 2\r\n", "{}"))), 200)
            << host.name;
        for (int i = 0; i < 11; ++i) {
            EXPECT_TRUE(silent[static_cast<std::size_t>(i)]->ended()) << host.name << " connection " << i;
        }
        // Those shut count until the library has let them go.
        EXPECT_TRUE(pf::waitInRealTime([&] { return host.server.openConnectionCount() <= bound; }))
            << host.name << ": " << host.server.openConnectionCount() << " connections open";
        // No request within the head's time: the rest are closed.
        clock->advance(10);
        host.server.lookAtTheClock();
        for (auto& client : silent) {
            EXPECT_TRUE(client->ended()) << host.name;
        }
    }
    // The sockets of the connections, the server's ends and the clients', are all gone: what the process opened
    // besides (a library's file) does not count.
    // The server's count of open connections drops when it has let a connection go, which may come after the
    // socket is gone.
    for (const Host& host : hosts()) {
        EXPECT_TRUE(pf::waitInRealTime([&] {
            return pf::connectionSocketsOn(host.server.port()) == 0 && host.server.openConnectionCount() == 0;
        })) << host.name
            << ": " << pf::connectionSocketsOn(host.server.port()) << " sockets of connections, "
            << host.server.openConnectionCount() << " connections counted open";
    }
}

} // namespace
