#pragma once

#include "platform/foundation/Object.h"

#include <cstdint>
#include <memory>
#include <string>

struct sockaddr_in;
namespace pf {
class ReachabilityTarget;
class RunLoop;
} // namespace pf
class NFReachabilityDelegate;

// Watches whether a host, an address, the internet or the link-local network is reachable and tells its delegate
// on the run loop its notifier was started on.
class NFReachability : public pf::Object {
public:
    enum Status : std::int32_t { kNotReachable = 0, kReachableViaWiFi = 1, kReachableViaWWAN = 2 };

    static std::shared_ptr<NFReachability> reachabilityWithHostName(const std::string& hostName);
    static std::shared_ptr<NFReachability> reachabilityWithAddress(const sockaddr_in& address);
    static std::shared_ptr<NFReachability> reachabilityForInternetConnection();
    static std::shared_ptr<NFReachability> reachabilityForLocalWiFi();
    // The initializers answer null when the system object cannot be made.
    static std::shared_ptr<NFReachability> initWithHostName(const std::string& hostName);
    static std::shared_ptr<NFReachability> initWithAddress(const sockaddr_in& address);
    static std::shared_ptr<NFReachability> initForInternetConnection();
    static std::shared_ptr<NFReachability> initForLocalWiFi();
    ~NFReachability() override;

    // Registers the callback on the current run loop in the common modes.
    bool startNotifier();
    void stopNotifier();
    std::int32_t currentReachabilityStatus() const;
    bool connectionRequired() const;
    static std::int32_t networkStatusForFlags(std::uint32_t flags);
    static std::int32_t localWiFiStatusForFlags(std::uint32_t flags);
    void callbackWithFlags(std::uint32_t flags);

    bool isLocalWiFi() const { return mLocalWiFi; }
    std::shared_ptr<NFReachabilityDelegate> delegate() const { return mDelegate.lock(); }
    void setDelegate(const std::shared_ptr<NFReachabilityDelegate>& delegate) { mDelegate = delegate; }
    const char* className() const override { return "NFReachability"; }

private:
    NFReachability(std::shared_ptr<pf::ReachabilityTarget> target, bool localWiFi);
    static std::shared_ptr<NFReachability> make(std::shared_ptr<pf::ReachabilityTarget> target, bool localWiFi);

    std::shared_ptr<pf::ReachabilityTarget> mReachabilityRef;
    bool mLocalWiFi;
    std::weak_ptr<pf::RunLoop> mRunLoop;
    bool mScheduled = false;
    std::weak_ptr<NFReachabilityDelegate> mDelegate;
};
