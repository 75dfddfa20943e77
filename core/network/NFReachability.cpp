/*
 * Wraps a system reachability target and turns its flags into one of three statuses, either on
 * request or through a run loop callback that ends at the delegate. The factories go through
 * make(), so an instance always has a target and the other methods use it unchecked. mLocalWiFi,
 * fixed at construction, picks which of the two flag rules applies, for queries and callbacks
 * alike.
 */
#include "core/network/NFReachability.h"

#include "core/network/NFReachabilityDelegate.h"
#include "platform/base/RunLoop.h"
#include "platform/net/ReachabilitySource.h"

#include <arpa/inet.h>
#include <netinet/in.h>

namespace {

// Takes the address in host order and stores it in network order; the port stays 0.
sockaddr_in ipv4(std::uint32_t hostOrderAddress) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(hostOrderAddress);
    return address;
}

} // namespace

NFReachability::NFReachability(std::shared_ptr<pf::ReachabilityTarget> target, bool localWiFi)
    : mReachabilityRef(std::move(target)), mLocalWiFi(localWiFi) {}

NFReachability::~NFReachability() {
    stopNotifier();
}

std::shared_ptr<NFReachability> NFReachability::make(std::shared_ptr<pf::ReachabilityTarget> target, bool localWiFi) {
    if (!target) return nullptr;
    return std::shared_ptr<NFReachability>(new NFReachability(std::move(target), localWiFi));
}

std::shared_ptr<NFReachability> NFReachability::initWithHostName(const std::string& hostName) {
    return make(pf::ReachabilityTarget::createWithName(hostName), false);
}

std::shared_ptr<NFReachability> NFReachability::initWithAddress(const sockaddr_in& address) {
    return make(pf::ReachabilityTarget::createWithAddress(address), false);
}

std::shared_ptr<NFReachability> NFReachability::initForInternetConnection() {
    return initWithAddress(ipv4(0));
}

std::shared_ptr<NFReachability> NFReachability::initForLocalWiFi() {
    return make(pf::ReachabilityTarget::createWithAddress(ipv4(0xA9FE0000u)), true);
}

std::shared_ptr<NFReachability> NFReachability::reachabilityWithHostName(const std::string& hostName) {
    return initWithHostName(hostName);
}
std::shared_ptr<NFReachability> NFReachability::reachabilityWithAddress(const sockaddr_in& address) {
    return initWithAddress(address);
}
std::shared_ptr<NFReachability> NFReachability::reachabilityForInternetConnection() {
    return initForInternetConnection();
}
std::shared_ptr<NFReachability> NFReachability::reachabilityForLocalWiFi() {
    return initForLocalWiFi();
}

bool NFReachability::startNotifier() {
    // The target belongs to this object and keeps the callback, so a strong capture would form a
    // cycle and the destructor would never run.
    std::weak_ptr<NFReachability> weak = std::static_pointer_cast<NFReachability>(self());
    if (!mReachabilityRef->setCallback([weak](pf::ReachabilityTarget&, pf::ReachabilityFlags flags) {
            if (auto monitor = weak.lock()) monitor->callbackWithFlags(flags);
        }))
        return false;
    auto loop = pf::RunLoop::current();
    if (!mReachabilityRef->scheduleWithRunLoop(loop, pf::kRunLoopCommonModes)) {
        // Undoes the first step, so a failed start leaves no callback behind and mScheduled
        // unchanged.
        mReachabilityRef->setCallback(nullptr);
        return false;
    }
    mRunLoop = loop;
    mScheduled = true;
    return true;
}

void NFReachability::stopNotifier() {
    if (!mScheduled) return;
    mScheduled = false;
    // The loop is held weakly: if it has gone there is nothing to unschedule from, and only the
    // callback is cleared.
    if (auto loop = mRunLoop.lock()) mReachabilityRef->unscheduleFromRunLoop(loop, pf::kRunLoopCommonModes);
    mReachabilityRef->setCallback(nullptr);
}

std::int32_t NFReachability::currentReachabilityStatus() const {
    pf::ReachabilityFlags flags = 0;
    // A failed query counts as not reachable here, and as no connection required in
    // connectionRequired().
    if (!mReachabilityRef->getFlags(flags)) return kNotReachable;
    return mLocalWiFi ? localWiFiStatusForFlags(flags) : networkStatusForFlags(flags);
}

bool NFReachability::connectionRequired() const {
    pf::ReachabilityFlags flags = 0;
    if (!mReachabilityRef->getFlags(flags)) return false;
    return (flags & pf::kReachabilityFlagsConnectionRequired) != 0;
}

std::int32_t NFReachability::networkStatusForFlags(std::uint32_t flags) {
    if ((flags & pf::kReachabilityFlagsReachable) == 0) return kNotReachable;
    // Later rules override earlier ones. Reachable with a connection required stays at 0,
    // on-demand or on-traffic without intervention lifts it to 1, and the cellular flag makes it 2
    // even when a connection is still required.
    std::int32_t status = kNotReachable;
    if ((flags & pf::kReachabilityFlagsConnectionRequired) == 0) status = kReachableViaWiFi;
    if ((flags & (pf::kReachabilityFlagsConnectionOnDemand | pf::kReachabilityFlagsConnectionOnTraffic)) != 0 &&
        (flags & pf::kReachabilityFlagsInterventionRequired) == 0)
        status = kReachableViaWiFi;
    if ((flags & pf::kReachabilityFlagsIsWWAN) != 0) status = kReachableViaWWAN;
    return status;
}

std::int32_t NFReachability::localWiFiStatusForFlags(std::uint32_t flags) {
    const std::uint32_t both = pf::kReachabilityFlagsReachable | pf::kReachabilityFlagsIsDirect;
    return (flags & both) == both ? kReachableViaWiFi : kNotReachable;
}

void NFReachability::callbackWithFlags(std::uint32_t flags) {
    const std::int32_t status = mLocalWiFi ? localWiFiStatusForFlags(flags) : networkStatusForFlags(flags);
    // The status is not compared with an earlier one, so the delegate can hear the same value
    // twice running.
    if (auto delegate = mDelegate.lock())
        delegate->reachabilityDidChangeStatus(std::static_pointer_cast<NFReachability>(self()), status);
}
