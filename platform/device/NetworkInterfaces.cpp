/*
 * Lists the network interfaces with their IPv4 and link-level addresses, under the names the
 * platform uses. all() takes the list from an installed source or else from the kernel, then
 * renames the Wi-Fi and cellular interfaces that the Info keys name. named() and
 * namesWithIPv4Address() call all() afresh each time, so they see the current state.
 */
#include "platform/device/NetworkInterfaces.h"

#include "platform/foundation/Bundle.h"

#include <arpa/inet.h>
#include <cstdio>
#include <cstring>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <mutex>
#include <net/if.h>
#include <netinet/in.h>

namespace pf {
namespace {

std::mutex gMutex;
// Empty means that the kernel is read.
NetworkInterfaces::Source gSource;

// Finds or adds the entry of that name. getifaddrs reports an interface once per address, and this
// merges those items into one. The reference holds only until the next call, since push_back may
// move the list.
NetworkInterface& entry(std::vector<NetworkInterface>& list, const char* name) {
    for (auto& interface : list) {
        if (interface.name == name) return interface;
    }
    list.push_back(NetworkInterface{name, false, std::nullopt, std::nullopt});
    return list.back();
}

std::string infoName(const char* key, const char* fallback) {
    std::string name = Bundle::main()->infoString(key);
    return name.empty() ? fallback : name;
}

} // namespace

std::string NetworkInterface::linkLevelAddressText() const {
    if (!linkLevelAddress) return {};
    const auto& a = *linkLevelAddress;
    // Six pairs of digits, five colons and the terminator make 18.
    char text[18];
    std::snprintf(text, sizeof text, "%02X:%02X:%02X:%02X:%02X:%02X", a[0], a[1], a[2], a[3], a[4], a[5]);
    return text;
}

std::vector<NetworkInterface> NetworkInterfaces::readFromKernel() {
    std::vector<NetworkInterface> list;
    ifaddrs* addresses = nullptr;
    if (::getifaddrs(&addresses) != 0) return list;
    for (ifaddrs* a = addresses; a != nullptr; a = a->ifa_next) {
        if (a->ifa_name == nullptr) continue;
        NetworkInterface& interface = entry(list, a->ifa_name);
        interface.loopback = interface.loopback || (a->ifa_flags & IFF_LOOPBACK) != 0;
        // An item may carry no address; its interface has been listed by now all the same.
        if (a->ifa_addr == nullptr) continue;
        // The first IPv4 address is kept and later ones are passed over.
        if (a->ifa_addr->sa_family == AF_INET && !interface.ipv4Address) {
            char text[INET_ADDRSTRLEN];
            const auto* in = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
            if (::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text)) interface.ipv4Address = text;
        } else if (a->ifa_addr->sa_family == AF_PACKET) {
            const auto* link = reinterpret_cast<const sockaddr_ll*>(a->ifa_addr);
            // Only six-byte addresses fit the field; other lengths leave it unset.
            if (link->sll_halen == 6) {
                std::array<uint8_t, 6> bytes{};
                std::memcpy(bytes.data(), link->sll_addr, 6);
                interface.linkLevelAddress = bytes;
            }
        }
    }
    ::freeifaddrs(addresses);
    return list;
}

void NetworkInterfaces::setSource(Source source) {
    std::lock_guard<std::mutex> lock(gMutex);
    gSource = std::move(source);
}

std::vector<NetworkInterface> NetworkInterfaces::all() {
    Source source;
    {
        // The source is copied under the lock and called after its release, so it may call
        // setSource() itself without deadlock.
        std::lock_guard<std::mutex> lock(gMutex);
        source = gSource;
    }
    std::vector<NetworkInterface> list = source ? source() : readFromKernel();
    const std::string wifi = infoName("ZRWiFiInterfaceName", "en0");
    const std::string cellular = infoName("KMCellularInterfaceName", "pdp_ip0");
    // With "ZRWiFiInterfaceName" set to "wlan0", the entry wlan0 is reported as en0. Without the
    // keys, the fallbacks equal the platform names and nothing changes.
    for (auto& interface : list) {
        if (interface.name == wifi)
            interface.name = "en0";
        else if (interface.name == cellular)
            interface.name = "pdp_ip0";
    }
    return list;
}

std::optional<NetworkInterface> NetworkInterfaces::named(const std::string& platformName) {
    for (auto& interface : all()) {
        if (interface.name == platformName) return interface;
    }
    return std::nullopt;
}

std::vector<std::string> NetworkInterfaces::namesWithIPv4Address() {
    std::vector<std::string> names;
    for (auto& interface : all()) {
        // Loopback is left out because its address says nothing about a connection to other
        // machines.
        if (interface.ipv4Address && !interface.loopback) names.push_back(interface.name);
    }
    return names;
}

} // namespace pf
