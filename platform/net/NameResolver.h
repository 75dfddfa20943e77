#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sys/socket.h>

namespace pf {

class RunLoop;

// One address to connect to.
struct SocketAddress {
    sockaddr_storage storage{};
    socklen_t length = 0;
    int family() const { return storage.ss_family; }
};

// Turns host names into addresses. The shared resolver is the system's, which looks names up on the worker pool;
// tests install a table (pf::TableNameResolver) so that no lookup ever leaves the machine. Numeric hosts never reach
// a resolver.
class NameResolver {
public:
    // The numeric addresses of the name, in order of preference; empty when the name is unknown.
    using Answer = std::function<void(std::vector<std::string> addresses)>;

    virtual ~NameResolver() = default;
    // Looks the name up (IPv4 addresses only when `ipv4Only`) and answers once, from any thread, or never.
    virtual void lookup(const std::string& host, bool ipv4Only, Answer answer) = 0;

    // The resolver in force; safe from any thread.
    static std::shared_ptr<NameResolver> shared();
    // Replaces it; nullptr restores the system's.
    static void setShared(std::shared_ptr<NameResolver> resolver);

    // The address of a numeric host ("127.0.0.1", "::1", "[::1]") and port; nullopt for a name or a bad port.
    static std::optional<SocketAddress> numericAddress(const std::string& host, int port);
    // The address of host:port, handed to `done` on `runLoop` in a later pass (nullopt when the name is unknown or
    // the port is bad). A numeric host is answered without a lookup; a name is looked up by the shared resolver, off
    // the run loop's thread. `done` is dropped unrun when the run loop has ended.
    static void resolve(const std::string& host, int port, const std::shared_ptr<RunLoop>& runLoop,
                        std::function<void(std::optional<SocketAddress>)> done);
    // The same with the given resolver (the shared one when null).
    static void resolve(const std::shared_ptr<NameResolver>& resolver, const std::string& host, int port,
                        const std::shared_ptr<RunLoop>& runLoop,
                        std::function<void(std::optional<SocketAddress>)> done);
    // Waits up to `realSeconds` for the first IPv4 address of the name (numeric text), for callers that must answer
    // at once (proxy scripts); empty when unknown or late.
    static std::string lookupIPv4AndWait(const std::string& host, double realSeconds);
};

// The system's resolver: getaddrinfo, on the worker pool.
class SystemNameResolver : public NameResolver {
public:
    void lookup(const std::string& host, bool ipv4Only, Answer answer) override;
};

} // namespace pf
