#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "platform/foundation/UniqueFd.h"

namespace pf {

// A TCP connection to the port on 127.0.0.1, for tests and benchmarks; empty when nobody accepts it.
inline UniqueFd connectLoopback(std::uint16_t port) {
    UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd && ::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        fd.reset();
    }
    return fd;
}

// The ports a test may name: those outside the kernel's ephemeral range (/proc/sys/net/ipv4/ip_local_port_range),
// below it or above it, whichever is larger. On a machine whose range leaves too little room outside it, every port
// from 1024 up.
struct NamedPortRange {
    int first = 0;
    int count = 0;
};
inline NamedPortRange namedPortRange() {
    int low = 32768, high = 60999;
    std::ifstream("/proc/sys/net/ipv4/ip_local_port_range") >> low >> high;
    constexpr int kFirst = 1024, kLast = 65535, kEnough = 1000;
    const NamedPortRange below{kFirst, low - kFirst}, above{high + 1, kLast - high};
    const NamedPortRange& larger = below.count >= above.count ? below : above;
    return larger.count >= kEnough ? larger : NamedPortRange{kFirst, kLast - kFirst + 1};
}

// Ports on 127.0.0.1 that nothing holds now, for a test that names a port before something listens on it (a server
// started again on its former port, a program told its port, a port where nothing listens). They lie outside the
// kernel's ephemeral range, so no connection and no listener on port 0 elsewhere on the machine can be given one of
// them in between: only a program that asks for it by number.
inline std::vector<std::uint16_t> unusedLoopbackPorts(std::size_t count) {
    static const NamedPortRange range = namedPortRange();
    // Processes running side by side search from different places, and a process's next search goes on past the
    // ports it was given before, which its own servers may not have taken yet.
    static std::atomic<long> next{::getpid() * 97L};
    std::vector<std::uint16_t> ports;
    for (int i = 0; i < range.count && ports.size() < count; ++i) {
        const int port = range.first + static_cast<int>(next++ % range.count);
        UniqueFd probe(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (probe && ::bind(probe.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            ports.push_back(static_cast<std::uint16_t>(port));
        }
    }
    return ports;
}

// "http://127.0.0.1:<port><path>" on a port nothing listens on: a connection to it is refused.
inline std::string unusedLoopbackURL(const std::string& path = "/") {
    const std::vector<std::uint16_t> ports = unusedLoopbackPorts(1);
    return "http://127.0.0.1:" + std::to_string(ports.empty() ? 1 : ports[0]) + path;
}

} // namespace pf
