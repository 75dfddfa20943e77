#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/foundation/Object.h"

struct sockaddr_in;

namespace pf {
class DispatchQueue;
class ReachabilityTarget;
} // namespace pf

// The ZTA analytics SDK's reachability monitor (block design). Statuses are 0 not reachable, 1 through WWAN,
// 2 through Wi-Fi. While its notifier runs it keeps itself alive, calls its blocks on a serial queue of its own
// at every change and then posts "kReachabilityChangedNotification" from the main queue.
class ZTA4QCReachability : public pf::Object {
public:
    // Posted with the monitor as object when the flags of a watched target change.
    static constexpr const char kChangedNotification[] = "kReachabilityChangedNotification";

    enum NetworkStatus : int { NotReachable = 0, ReachableViaWWAN = 1, ReachableViaWiFi = 2 };
    using NetworkReachable = std::function<void(const std::shared_ptr<ZTA4QCReachability>& reachability)>;
    using NetworkUnreachable = std::function<void(const std::shared_ptr<ZTA4QCReachability>& reachability)>;

    static std::shared_ptr<ZTA4QCReachability> reachabilityWithHostname(const std::string& hostname);
    static std::shared_ptr<ZTA4QCReachability> reachabilityWithAddress(const sockaddr_in& hostAddress);
    static std::shared_ptr<ZTA4QCReachability> reachabilityForInternetConnection();
    static std::shared_ptr<ZTA4QCReachability> reachabilityForLocalWiFi();
    // A monitor that owns the given target (initWithReachabilityRef).
    static std::shared_ptr<ZTA4QCReachability> create(std::shared_ptr<pf::ReachabilityTarget> reachabilityRef);

    explicit ZTA4QCReachability(std::shared_ptr<pf::ReachabilityTarget> reachabilityRef);
    ~ZTA4QCReachability() override;

    const char* className() const override { return "ZTA4QCReachability"; }

    bool startNotifier();
    void stopNotifier();

    // Calls the block that fits the flags, then posts the change notification from the main queue.
    void reachabilityChanged(std::uint32_t flags);
    bool isReachableWithFlags(std::uint32_t flags) const;

    bool isReachable() const;
    bool isReachableViaWWAN() const;
    bool isReachableViaWiFi() const;
    bool isConnectionRequired() const;
    bool connectionRequired() const;
    bool isConnectionOnDemand() const;
    bool isInterventionRequired() const;

    NetworkStatus currentReachabilityStatus() const;
    std::uint32_t reachabilityFlags() const;
    // "Cellular", "WiFi" or "No Connection", localized.
    std::string currentReachabilityString() const;
    // The flags as letters: W R, then c t i C D l d, a hyphen for each clear bit.
    std::string currentReachabilityFlags() const;

    NetworkReachable reachableBlock() const;
    void setReachableBlock(NetworkReachable block);
    NetworkUnreachable unreachableBlock() const;
    void setUnreachableBlock(NetworkUnreachable block);
    bool reachableOnWWAN() const { return mReachableOnWWAN.load(); }
    void setReachableOnWWAN(bool on) { mReachableOnWWAN.store(on); }
    const std::shared_ptr<pf::ReachabilityTarget>& reachabilityRef() const { return mReachabilityRef; }
    std::shared_ptr<pf::DispatchQueue> reachabilitySerialQueue() const;
    std::shared_ptr<ZTA4QCReachability> reachabilityObject() const;

    // The label of the serial queue the blocks run on.
    static constexpr const char* kSerialQueueLabel = "com.zta4qc.reachability";

private:
    std::uint32_t currentFlags() const;

    mutable std::mutex mLock;
    NetworkReachable mReachableBlock;
    NetworkUnreachable mUnreachableBlock;
    std::atomic<bool> mReachableOnWWAN{true};
    std::shared_ptr<pf::ReachabilityTarget> mReachabilityRef;
    std::shared_ptr<pf::DispatchQueue> mReachabilitySerialQueue;
    std::shared_ptr<ZTA4QCReachability> mReachabilityObject;
};
