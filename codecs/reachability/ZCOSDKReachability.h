#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "codecs/reachability/KeyedReachability.h"

// The QQ SDK's reachability monitor. Queries that read flags require a target and its callback checks its
// context: failures there are assertion failures (NSInternalInconsistencyException).
class ZCOSDKReachability final : public KeyedReachability {
public:
    // Posted with the monitor as object when the flags of a watched target change.
    static constexpr const char kChangedNotification[] = "ZCOSDKReachabilityChangedNotification";

    static std::shared_ptr<ZCOSDKReachability> reachabilityWithHostName(const std::string& hostName);
    static std::shared_ptr<ZCOSDKReachability> reachabilityWithAddress(const sockaddr_in& hostAddress);
    static std::shared_ptr<ZCOSDKReachability> reachabilityForInternetConnection();
    static std::shared_ptr<ZCOSDKReachability> reachabilityForLocalWiFi();
    // A monitor that owns the given target (initWithReachabilityRef).
    static std::shared_ptr<ZCOSDKReachability> create(std::shared_ptr<pf::ReachabilityTarget> reachabilityRef);

    // The key texts of the internet and local Wi-Fi monitors; the latter is the very object that marks a
    // local Wi-Fi monitor.
    static const std::shared_ptr<pf::String>& internetConnectionKey();
    static const std::shared_ptr<pf::String>& localWiFiConnectionKey();

    // The platform callback: posts the change notification for the monitor given as context.
    static void ReachabilityCallback(pf::ReachabilityTarget& target, std::uint32_t flags, pf::Object* info);

    explicit ZCOSDKReachability(std::shared_ptr<pf::ReachabilityTarget> reachabilityRef);
};
