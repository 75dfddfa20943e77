// Ports a test names before anything listens on them.
#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "platform/testing/FakeHttpServer.h"
#include "platform/testing/LoopbackConnection.h"

namespace {

TEST(UnusedLoopbackPorts, AreFreeDistinctAndOutsideWhatTheKernelHandsOut) {
    int low = 32768, high = 60999;
    std::ifstream("/proc/sys/net/ipv4/ip_local_port_range") >> low >> high;
    // Where the kernel's range leaves room outside it (Linux's own default does).
    const bool roomOutside = low - 1024 >= 1000 || 65535 - high >= 1000;
    const std::vector<std::uint16_t> ports = pf::unusedLoopbackPorts(4);
    ASSERT_EQ(ports.size(), 4u);
    std::set<std::uint16_t> seen(ports.begin(), ports.end());
    // A second search, before any of the first ones is taken, gives others.
    for (const std::uint16_t port : pf::unusedLoopbackPorts(4)) {
        seen.insert(port);
    }
    EXPECT_EQ(seen.size(), 8u);
    for (const std::uint16_t port : seen) {
        EXPECT_TRUE(!roomOutside || port < low || port > high) << port;
        EXPECT_GE(port, 1024);
        EXPECT_FALSE(pf::connectLoopback(port)) << port << ": something listens there";
    }

    // A server asked for one takes it.
    pf::FakeHttpServer::Options options;
    options.port = ports[0];
    pf::FakeHttpServer server(options);
    ASSERT_EQ(server.port(), ports[0]);
    EXPECT_TRUE(pf::connectLoopback(ports[0]));
    EXPECT_NE(pf::unusedLoopbackURL("/x").find("http://127.0.0.1:"), std::string::npos);
}

} // namespace
