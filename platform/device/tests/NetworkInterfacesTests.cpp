/*
 * Checks that Linux network interfaces can be looked up under the names en0 and pdp_ip0, with the
 * mapping taken from KM_INFO_ environment variables. One test feeds in a fixed list through
 * describe(), the other reads the running system's loopback interface. The main bundle reads the
 * environment when it is built, so each change of a variable is followed by Bundle::resetMain().
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/device/NetworkInterfaces.h"
#include "platform/foundation/Bundle.h"

namespace {

using pf::NetworkInterface;
using pf::NetworkInterfaces;

class NetworkInterfacesTest : public ::testing::Test {
protected:
    void TearDown() override {
        NetworkInterfaces::setSource(nullptr);
        ::unsetenv("KM_INFO_ZRWiFiInterfaceName");
        ::unsetenv("KM_INFO_KMCellularInterfaceName");
        pf::Bundle::resetMain();
    }
    static void describe(std::vector<NetworkInterface> list) {
        // The lambda keeps its own copy of the list, because it is called after describe() has
        // returned.
        NetworkInterfaces::setSource([list] { return list; });
    }
    static std::array<uint8_t, 6> mac(uint8_t last) { return {0x0a, 0x1b, 0x2c, 0x3d, 0x4e, last}; }
};

TEST_F(NetworkInterfacesTest, LinuxInterfacesAppearUnderThePlatformsNamesThroughInfoKeys) {
    ::setenv("KM_INFO_ZRWiFiInterfaceName", "wlan0", 1);
    ::setenv("KM_INFO_KMCellularInterfaceName", "wwan0", 1);
    pf::Bundle::resetMain();
    describe({
        {"lo", true, "127.0.0.1", std::array<uint8_t, 6>{}},
        {"wlan0", false, std::nullopt, mac(0x5f)},
        {"wwan0", false, "10.64.0.7", std::nullopt},
        {"tun0", false, std::nullopt, std::nullopt},
    });
    // Only the cellular interface has IPv4 (the loopback one does not count).
    EXPECT_EQ(NetworkInterfaces::namesWithIPv4Address(), std::vector<std::string>{"pdp_ip0"});
    auto en0 = NetworkInterfaces::named("en0");
    ASSERT_TRUE(en0);
    EXPECT_EQ(en0->linkLevelAddressText(), "0A:1B:2C:3D:4E:5F");
    EXPECT_FALSE(en0->ipv4Address);
    EXPECT_EQ(NetworkInterfaces::named("pdp_ip0")->ipv4Address, "10.64.0.7");
    // An interface without a link-level address gives empty text, not zeros.
    EXPECT_EQ(NetworkInterfaces::named("tun0")->linkLevelAddressText(), "");
    // A mapped interface answers to its platform name only, while the unmapped tun0 keeps its
    // Linux name.
    EXPECT_FALSE(NetworkInterfaces::named("wlan0"));
    EXPECT_FALSE(NetworkInterfaces::named("eth9"));
}

TEST_F(NetworkInterfacesTest, TheKernelsLoopbackInterfaceIsRead) {
    ::setenv("KM_INFO_ZRWiFiInterfaceName", "lo", 1);
    pf::Bundle::resetMain();
    auto en0 = NetworkInterfaces::named("en0");
    ASSERT_TRUE(en0);
    EXPECT_TRUE(en0->loopback);
    EXPECT_EQ(en0->ipv4Address, "127.0.0.1");
    EXPECT_EQ(en0->linkLevelAddressText(), "00:00:00:00:00:00");
    ::setenv("KM_INFO_ZRWiFiInterfaceName", "no-such-if0", 1);
    pf::Bundle::resetMain();
    EXPECT_FALSE(NetworkInterfaces::named("en0"));
}

} // namespace
