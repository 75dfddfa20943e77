#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/Object.h"

struct sockaddr_in;

namespace pf {
class ReachabilityTarget;
}

// The cloud push statistics' reachability monitor (logging design). Statuses are 0 not reachable, 1 through
// Wi-Fi, 2 through WWAN. Every status computation writes one "Reachability Flag Status" line to the log. Its
// notifier posts "kNetworkReachabilityChangedNotification" on the thread that started it and does not keep the
// monitor alive.
class VizadOdazoziDidoderadeza : public pf::Object {
public:
    // Posted with the monitor as object when the flags of a watched target change.
    static constexpr const char kChangedNotification[] = "kNetworkReachabilityChangedNotification";

    enum NetworkStatus : int { NotReachable = 0, ReachableViaWiFi = 1, ReachableViaWWAN = 2 };

    static std::shared_ptr<VizadOdazoziDidoderadeza> reachabilityWithHostName(const std::string& hostName);
    static std::shared_ptr<VizadOdazoziDidoderadeza> reachabilityWithAddress(const sockaddr_in& hostAddress);
    static std::shared_ptr<VizadOdazoziDidoderadeza> reachabilityForInternetConnection();
    static std::shared_ptr<VizadOdazoziDidoderadeza> reachabilityForLocalWiFi();

    VizadOdazoziDidoderadeza(std::shared_ptr<pf::ReachabilityTarget> reachabilityRef, bool localWiFiRef);
    ~VizadOdazoziDidoderadeza() override;

    const char* className() const override { return "VizadOdazoziDidoderadeza"; }

    bool startNotifier();
    void stopNotifier();

    NetworkStatus localWiFiStatusForFlags(std::uint32_t flags) const;
    NetworkStatus networkStatusForFlags(std::uint32_t flags) const;
    bool connectionRequired() const;
    NetworkStatus currentReachabilityStatus() const;

    const std::shared_ptr<pf::ReachabilityTarget>& reachabilityRef() const { return mReachabilityRef; }
    bool localWiFiRef() const { return mLocalWiFiRef; }

    // The platform callback: checks its context, then posts the change notification with it.
    static void ReachabilityCallback(pf::ReachabilityTarget& target, std::uint32_t flags, pf::Object* info);

    // Where the log lines go (the process's standard error when unset).
    static void setLogHandler(std::function<void(const std::string& line)> handler);

private:
    static void log(std::uint32_t flags, const char* operation);

    std::shared_ptr<pf::ReachabilityTarget> mReachabilityRef;
    bool mLocalWiFiRef;
};
