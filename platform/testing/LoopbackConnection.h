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

// Ports on 127.0.0.1 that nothing holds now, for a test that names a port before something listens on it (a server
// started again on its former port, a program told its port). They lie below the kernel's ephemeral range, so no
// connection and no listener on port 0 elsewhere on the machine can be given one of them in between: only a program
// that asks for it by number. Fewer than asked when that range leaves too little room below it.
inline std::vector<std::uint16_t> unusedLoopbackPorts(std::size_t count) {
    int low = 32768;
    std::ifstream("/proc/sys/net/ipv4/ip_local_port_range") >> low;
    std::vector<std::uint16_t> ports;
    const int first = 10000, span = low - first;
    if (span <= 0) {
        return ports;
    }
    // Processes running side by side search from different places, and a process's next search goes on past the
    // ports it was given before, which its own servers may not have taken yet.
    static std::atomic<long> next{::getpid() * 97L};
    for (int i = 0; i < span && ports.size() < count; ++i) {
        const int port = first + static_cast<int>(next++ % span);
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
