#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "platform/foundation/Object.h"

struct sockaddr_in;

namespace pf {
class ReachabilityTarget;
class String;
} // namespace pf

// What sets one copy of the keyed reachability monitor apart from another.
struct KeyedReachabilityNames {
    const char* className;
    const char* notificationName;
    // Queries that read flags require a target (an assertion failure otherwise).
    bool checksPreconditions;
    // The copy's platform callback, registered with the monitor as context.
    void (*callback)(pf::ReachabilityTarget& target, std::uint32_t flags, pf::Object* info);
};

// Reachability monitor of the keyed design: one watched target and a key naming what it watches. Statuses are
// 0 not reachable, 1 through WWAN, 2 through Wi-Fi. Once its notifier runs, each change of the target's flags
// posts the copy's notification, with the monitor as object, on the thread that started the notifier. The
// notifier does not keep the monitor alive: its owner does.
class KeyedReachability : public pf::Object {
public:
    enum NetworkStatus : int { NotReachable = 0, ReachableViaWWAN = 1, ReachableViaWiFi = 2 };

    ~KeyedReachability() override;

    // 169.254.0.0, the link-local network the local-Wi-Fi monitors watch (network byte order).
    static const std::uint32_t kLinkLocalNetwork;

    // The dotted text "a.b.c.d" of an IPv4 address given in network byte order.
    static std::string makeAddressKey(std::uint32_t address);

    bool startNotifier();
    void stopNotifier();

    // Keys compared as texts.
    bool isEqual(const pf::Object& other) const override;
    std::size_t hash() const override;
    const char* className() const override { return mNames.className; }

    NetworkStatus networkStatusForFlags(std::uint32_t flags) const;
    NetworkStatus currentReachabilityStatus() const;
    bool isReachable() const;
    bool isReachableViaWWAN() const;
    bool isReachableViaWiFi() const;
    bool isConnectionRequired() const;
    bool connectionRequired() const;
    bool isConnectionOnDemand() const;
    bool isInterventionRequired() const;
    std::uint32_t reachabilityFlags() const;

    // The key is copied on set. The local Wi-Fi rule applies only while the key is the very key object the
    // local-Wi-Fi factory sets.
    std::shared_ptr<pf::String> key() const;
    void setKey(const std::shared_ptr<pf::String>& key);

    const std::shared_ptr<pf::ReachabilityTarget>& reachabilityRef() const { return mReachabilityRef; }

protected:
    KeyedReachability(const KeyedReachabilityNames& names, std::shared_ptr<pf::String> localWiFiKey,
                      std::shared_ptr<pf::ReachabilityTarget> reachabilityRef);

    // What the copies' platform callbacks do: check the context when asked to (wrongClassText null means no
    // check), then post the copy's notification with the monitor as object.
    static void postChange(const KeyedReachabilityNames& names, pf::Object* info, bool isOwnClass,
                           const char* wrongClassText);

    // Factories shared by the copies.
    template <class T>
    static std::shared_ptr<T> withTarget(std::shared_ptr<pf::ReachabilityTarget> target,
                                         std::shared_ptr<pf::String> key) {
        if (!target) {
            return nullptr;
        }
        auto monitor = T::create(std::move(target));
        monitor->setKey(key);
        return monitor;
    }
    static std::shared_ptr<pf::ReachabilityTarget> targetWithHostName(const std::string& hostName);
    static std::shared_ptr<pf::ReachabilityTarget> targetWithAddress(const sockaddr_in& address);
    static std::shared_ptr<pf::ReachabilityTarget> targetWithAddress(std::uint32_t address);
    static std::uint32_t addressOf(const sockaddr_in& address);

private:
    bool readFlags(std::uint32_t& flags) const;
    void require(const char* text) const;

    const KeyedReachabilityNames& mNames;
    const std::shared_ptr<pf::String> mLocalWiFiKey;
    std::shared_ptr<pf::ReachabilityTarget> mReachabilityRef;
    mutable std::mutex mKeyLock;
    std::shared_ptr<pf::String> key_;
};
