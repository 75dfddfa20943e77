#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "codecs/reachability/KeyedReachability.h"

// The HTTP client's reachability monitor (bandwidth throttling watches the internet through it).
class Reachability final : public KeyedReachability {
public:
    // Posted with the monitor as object when the flags of a watched target change.
    static constexpr const char kChangedNotification[] = "NetworkReachabilityChangedNotification";

    static std::shared_ptr<Reachability> reachabilityWithHostName(const std::string& hostName);
    static std::shared_ptr<Reachability> reachabilityWithAddress(const sockaddr_in& hostAddress);
    static std::shared_ptr<Reachability> reachabilityForInternetConnection();
    static std::shared_ptr<Reachability> reachabilityForLocalWiFi();
    // A monitor that owns the given target (initWithReachabilityRef).
    static std::shared_ptr<Reachability> create(std::shared_ptr<pf::ReachabilityTarget> reachabilityRef);

    // The key texts of the internet and local Wi-Fi monitors; the latter is the very object that marks a
    // local Wi-Fi monitor.
    static const std::shared_ptr<pf::String>& internetConnectionKey();
    static const std::shared_ptr<pf::String>& localWiFiConnectionKey();

    // The platform callback: posts the change notification for the monitor given as context.
    static void ReachabilityCallback(pf::ReachabilityTarget& target, std::uint32_t flags, pf::Object* info);

    explicit Reachability(std::shared_ptr<pf::ReachabilityTarget> reachabilityRef);
};
