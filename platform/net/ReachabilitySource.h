#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct sockaddr_in;

namespace pf {

class RunLoop;
class DispatchQueue;

// Reachability flags of a target: a 32-bit set of these bits.
using ReachabilityFlags = std::uint32_t;
inline constexpr ReachabilityFlags kReachabilityFlagsTransientConnection = 1u << 0;
inline constexpr ReachabilityFlags kReachabilityFlagsReachable = 1u << 1;
inline constexpr ReachabilityFlags kReachabilityFlagsConnectionRequired = 1u << 2;
inline constexpr ReachabilityFlags kReachabilityFlagsConnectionOnTraffic = 1u << 3;
inline constexpr ReachabilityFlags kReachabilityFlagsInterventionRequired = 1u << 4;
inline constexpr ReachabilityFlags kReachabilityFlagsConnectionOnDemand = 1u << 5;
inline constexpr ReachabilityFlags kReachabilityFlagsIsLocalAddress = 1u << 16;
inline constexpr ReachabilityFlags kReachabilityFlagsIsDirect = 1u << 17;
inline constexpr ReachabilityFlags kReachabilityFlagsIsWWAN = 1u << 18;

// Whether the flags let traffic go without the user doing anything: reachable, and either no connection is needed,
// one comes up by itself (on demand or on traffic, needing no intervention), or the route is cellular.
inline constexpr bool isConnectedWithoutIntervention(ReachabilityFlags flags) {
    if (!(flags & kReachabilityFlagsReachable)) return false;
    if (!(flags & kReachabilityFlagsConnectionRequired)) return true;
    if ((flags & (kReachabilityFlagsConnectionOnDemand | kReachabilityFlagsConnectionOnTraffic)) &&
        !(flags & kReachabilityFlagsInterventionRequired))
        return true;
    return (flags & kReachabilityFlagsIsWWAN) != 0;
}

// Where reachability flags come from. The process-wide source reads the kernel's routing table through
// rtnetlink; tests install an InjectedReachabilitySource and set the flags themselves. A source tells its
// change listeners (from any thread) whenever the flags of some target may have changed; targets then read
// their flags again and call back only when theirs did change.
class ReachabilitySource {
public:
    virtual ~ReachabilitySource();

    // The routing table unless setShared() installed another source.
    static std::shared_ptr<ReachabilitySource> shared();
    // nullptr puts the routing table back.
    static void setShared(std::shared_ptr<ReachabilitySource> source);

    // Whether a target can be made for the host name / the IPv4 address (network byte order).
    virtual bool canCreateTarget(const std::string& hostName) = 0;
    virtual bool canCreateTarget(std::uint32_t address) = 0;

    // Current flags, or nothing when they cannot be read.
    virtual std::optional<ReachabilityFlags> flagsForHost(const std::string& hostName) = 0;
    virtual std::optional<ReachabilityFlags> flagsForAddress(std::uint32_t address) = 0;

    // Whether change callbacks can be registered at all.
    virtual bool canWatch() { return true; }

    // Listeners are called on any thread, without the source's lock held. Removal waits for nothing: a
    // listener removed while it runs finishes its run.
    using ListenerToken = std::uint64_t;
    ListenerToken addChangeListener(std::function<void()> listener);
    void removeChangeListener(ListenerToken token);

protected:
    void notifyChange();
    // Called when the first listener arrives and when the last one leaves.
    virtual void startWatching() {}
    virtual void stopWatching() {}

private:
    std::mutex mListenerLock;
    std::map<ListenerToken, std::shared_ptr<std::function<void()>>> mListeners;
    ListenerToken mNextToken = 1;
};

// Production source: routes from rtnetlink. The internet (0.0.0.0) is reachable through a default route; any
// other address through the route the kernel picks for it, direct when that route has no gateway, local when
// the address is one of this host's. A host name is looked up without any traffic: an IPv4 literal as that
// address, "localhost" as 127.0.0.1, any other name as the internet. Changes are watched on a thread of the
// source's own that listens to the kernel's route, address and link announcements.
class RoutingTableReachabilitySource : public ReachabilitySource {
public:
    RoutingTableReachabilitySource();
    ~RoutingTableReachabilitySource() override;

    bool canCreateTarget(const std::string& hostName) override;
    bool canCreateTarget(std::uint32_t address) override;
    std::optional<ReachabilityFlags> flagsForHost(const std::string& hostName) override;
    std::optional<ReachabilityFlags> flagsForAddress(std::uint32_t address) override;

protected:
    void startWatching() override;
    void stopWatching() override;

private:
    void stopWatchingLocked();

    struct Watcher;
    std::mutex mWatchLock;
    std::unique_ptr<Watcher> mWatcher;
};

// Test source: flags set by the test. A host or address without flags of its own reads the default flags.
// Every setter tells the listeners at once, on the calling thread.
class InjectedReachabilitySource : public ReachabilitySource {
public:
    explicit InjectedReachabilitySource(ReachabilityFlags defaultFlags = 0);

    void setFlags(ReachabilityFlags flags);
    void setFlagsForHost(const std::string& hostName, ReachabilityFlags flags);
    void setFlagsForAddress(std::uint32_t address, ReachabilityFlags flags);
    // Flags that cannot be read.
    void setUnreadable(bool unreadable);
    // Target creation fails (empty host names always fail).
    void setRefusesTargets(bool refuses);
    // Change callbacks cannot be registered.
    void setRefusesWatching(bool refuses);

    bool canCreateTarget(const std::string& hostName) override;
    bool canCreateTarget(std::uint32_t address) override;
    std::optional<ReachabilityFlags> flagsForHost(const std::string& hostName) override;
    std::optional<ReachabilityFlags> flagsForAddress(std::uint32_t address) override;
    bool canWatch() override;

private:
    std::mutex mLock;
    ReachabilityFlags mDefault;
    std::map<std::string, ReachabilityFlags> mHosts;
    std::map<std::uint32_t, ReachabilityFlags> mAddresses;
    bool mUnreadable = false;
    bool mRefusesTargets = false;
    bool mRefusesWatching = false;
};

// One watched host name or IPv4 address. Flags are read afresh on every getFlags(). With a callback set and
// the target scheduled on run loops (each in a mode) or handed a dispatch queue, a change of its flags calls
// the callback once, on that run loop's thread or that queue. The target keeps the source it was made from.
class ReachabilityTarget : public std::enable_shared_from_this<ReachabilityTarget> {
public:
    using Callback = std::function<void(ReachabilityTarget& target, ReachabilityFlags flags)>;

    // nullptr when the source refuses the target (an empty host name always is refused).
    static std::shared_ptr<ReachabilityTarget> createWithName(const std::string& hostName);
    static std::shared_ptr<ReachabilityTarget> createWithAddress(const sockaddr_in& address);
    ~ReachabilityTarget();

    bool isHostTarget() const { return mIsHost; }
    const std::string& hostName() const { return mHostName; }
    std::uint32_t address() const { return mAddress; }

    // False when the flags cannot be read; flags is then left at 0.
    bool getFlags(ReachabilityFlags& flags) const;

    // An empty callback clears it. False when the source refuses change callbacks.
    bool setCallback(Callback callback);
    bool scheduleWithRunLoop(const std::shared_ptr<RunLoop>& runLoop, const std::string& mode);
    bool unscheduleFromRunLoop(const std::shared_ptr<RunLoop>& runLoop, const std::string& mode);
    // nullptr takes the queue away.
    bool setDispatchQueue(std::shared_ptr<DispatchQueue> queue);

private:
    ReachabilityTarget(std::shared_ptr<ReachabilitySource> source, bool isHost, std::string hostName,
                       std::uint32_t address);
    // With a callback and somewhere to call it, the target listens to its source; otherwise it does not.
    void updateListening(std::unique_lock<std::mutex>& lock);
    void sourceChanged();
    void deliver();

    std::shared_ptr<ReachabilitySource> mSource;
    const bool mIsHost;
    const std::string mHostName;
    const std::uint32_t mAddress;

    mutable std::mutex mLock;
    std::shared_ptr<Callback> mCallback;
    std::vector<std::pair<std::weak_ptr<RunLoop>, std::string>> mSchedules;
    std::shared_ptr<DispatchQueue> mQueue;
    ReachabilityFlags mLastFlags = 0;
    std::optional<ReachabilitySource::ListenerToken> mListener;
};

} // namespace pf
