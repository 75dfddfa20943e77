/*
 * Turns a host and port into a socket address. Numeric hosts are parsed on the spot; names go to
 * the resolver in force, whose text answers are parsed by the same numeric code. The asynchronous
 * path ends on the caller's run loop, while the waiting path blocks its thread until an answer or
 * a time limit. The mutex guards the slot that holds a replacement resolver; an empty slot means
 * the system's.
 */
#include "platform/net/NameResolver.h"

#include "platform/base/RunLoop.h"
#include "platform/base/WorkerPool.h"

#include <arpa/inet.h>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>

namespace pf {

namespace {

std::mutex gResolverMutex;
// Callers hold gResolverMutex while they use the slot. It lives on the heap and is not destroyed
// at exit, so threads still running then can reach it.
std::shared_ptr<NameResolver>& resolverSlot() {
    static auto* slot = new std::shared_ptr<NameResolver>;
    return *slot;
}

// The size must exceed 2, so "[]" stays as it is instead of becoming an empty host.
std::string unbracketed(const std::string& host) {
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') return host.substr(1, host.size() - 2);
    return host;
}

} // namespace

std::shared_ptr<NameResolver> NameResolver::shared() {
    {
        std::lock_guard<std::mutex> lock(gResolverMutex);
        if (resolverSlot()) return resolverSlot();
    }
    // Built on first use, outside the mutex: the language runs the initialiser of a function's
    // static once, even when threads race to it.
    static auto* system = new std::shared_ptr<NameResolver>(std::make_shared<SystemNameResolver>());
    return *system;
}

void NameResolver::setShared(std::shared_ptr<NameResolver> resolver) {
    std::lock_guard<std::mutex> lock(gResolverMutex);
    resolverSlot() = std::move(resolver);
}

std::optional<SocketAddress> NameResolver::numericAddress(const std::string& host, int port) {
    if (port <= 0 || port > 65535) return std::nullopt;
    const std::string bare = unbracketed(host);
    SocketAddress out;
    // Both pointers view the same storage; the family that parses decides which layout and length
    // count.
    auto* v4 = reinterpret_cast<sockaddr_in*>(&out.storage);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&out.storage);
    if (::inet_pton(AF_INET, bare.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(static_cast<std::uint16_t>(port));
        out.length = sizeof(sockaddr_in);
        return out;
    }
    if (::inet_pton(AF_INET6, bare.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(static_cast<std::uint16_t>(port));
        out.length = sizeof(sockaddr_in6);
        return out;
    }
    return std::nullopt;
}

void NameResolver::resolve(const std::string& host, int port, const std::shared_ptr<RunLoop>& runLoop,
                           std::function<void(std::optional<SocketAddress>)> done) {
    resolve(nullptr, host, port, runLoop, std::move(done));
}

void NameResolver::resolve(const std::shared_ptr<NameResolver>& resolver, const std::string& host, int port,
                           const std::shared_ptr<RunLoop>& runLoop,
                           std::function<void(std::optional<SocketAddress>)> done) {
    if (!runLoop || !done) return;
    // A bad port or an empty host leaves `address` empty, so port 70000 is answered with nullopt
    // through the run loop, like any other answer, and not from inside this call.
    if (auto address = numericAddress(host, port); address || port <= 0 || port > 65535 || host.empty()) {
        runLoop->perform([done = std::move(done), address] { done(address); });
        return;
    }
    // A pending lookup must not keep the run loop alive, so it holds a weak pointer.
    std::weak_ptr<RunLoop> weakLoop = runLoop;
    const std::shared_ptr<NameResolver> names = resolver ? resolver : shared();
    names->lookup(host, false, [weakLoop, port, done = std::move(done)](std::vector<std::string> addresses) {
        std::optional<SocketAddress> address;
        // The first text that parses wins. An empty list, or one without a usable entry, leaves
        // nullopt.
        for (const auto& text : addresses)
            if ((address = numericAddress(text, port))) break;
        if (auto loop = weakLoop.lock()) loop->perform([done, address] { done(address); });
    });
}

std::string NameResolver::lookupIPv4AndWait(const std::string& host, double realSeconds) {
    // Port 1 merely satisfies the range check; the port is not part of the answer.
    if (auto address = numericAddress(host, 1); address && address->family() == AF_INET) return unbracketed(host);
    struct Wait {
        std::mutex mutex;
        std::condition_variable answered;
        bool done = false;
        std::string address;
    };
    // Shared with the answer, which may come after this call has timed out and returned.
    auto wait = std::make_shared<Wait>();
    shared()->lookup(host, true, [wait](std::vector<std::string> addresses) {
        std::lock_guard<std::mutex> lock(wait->mutex);
        if (!addresses.empty()) wait->address = addresses.front();
        wait->done = true;
        wait->answered.notify_all();
    });
    std::unique_lock<std::mutex> lock(wait->mutex);
    // The predicate covers an answer that came before the wait began, as well as spurious
    // wake-ups. On a timeout the address is still empty.
    wait->answered.wait_for(lock, std::chrono::duration<double>(realSeconds), [&] { return wait->done; });
    return wait->address;
}

void SystemNameResolver::lookup(const std::string& host, bool ipv4Only, Answer answer) {
    WorkerPool::shared().submit([host, ipv4Only, answer = std::move(answer)] {
        addrinfo hints{};
        hints.ai_family = ipv4Only ? AF_INET : AF_UNSPEC;
        // Without a socket type getaddrinfo would list an address once for each type.
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        std::vector<std::string> addresses;
        if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) == 0) {
            for (addrinfo* a = found; a; a = a->ai_next) {
                char text[INET6_ADDRSTRLEN] = {0};
                const void* raw =
                    a->ai_family == AF_INET
                        ? static_cast<const void*>(&reinterpret_cast<sockaddr_in*>(a->ai_addr)->sin_addr)
                        : static_cast<const void*>(&reinterpret_cast<sockaddr_in6*>(a->ai_addr)->sin6_addr);
                if (::inet_ntop(a->ai_family, raw, text, sizeof text)) addresses.emplace_back(text);
            }
        }
        if (found) ::freeaddrinfo(found);
        // A failed lookup is answered too, with an empty list, so the asker is not left waiting.
        answer(std::move(addresses));
    });
}

} // namespace pf
