#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pf {

// One network interface: its name, its IPv4 address and its link-level (hardware) address, when it has them.
struct NetworkInterface {
    std::string name;
    bool loopback = false;
    std::optional<std::string> ipv4Address; // dotted text
    std::optional<std::array<uint8_t, 6>> linkLevelAddress;

    // The link-level address as "%02X:%02X:%02X:%02X:%02X:%02X"; empty when it has none.
    std::string linkLevelAddressText() const;
};

// The device's network interfaces under the names the platform gives them: the Linux interface named by the Info
// key "ZRWiFiInterfaceName" is "en0" (the Wi-Fi interface), the one named by "KMCellularInterfaceName" is "pdp_ip0"
// (the cellular one); every other interface keeps its name. Read from the kernel (getifaddrs) unless a test has
// installed its own source.
class NetworkInterfaces {
public:
    using Source = std::function<std::vector<NetworkInterface>()>;

    // Every interface, under its platform name, in the order the source gives them.
    static std::vector<NetworkInterface> all();
    // The interface of that platform name; nothing when there is none or it cannot be read.
    static std::optional<NetworkInterface> named(const std::string& platformName);
    // Names of the interfaces that have an IPv4 address and are not loopback interfaces.
    static std::vector<std::string> namesWithIPv4Address();

    // Tests describe the interfaces (under their Linux names); an empty source restores the kernel's.
    static void setSource(Source source);
    // The kernel's interfaces.
    static std::vector<NetworkInterface> readFromKernel();
};

} // namespace pf
