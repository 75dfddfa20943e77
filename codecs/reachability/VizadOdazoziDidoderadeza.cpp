/*
 * Watches one target, works out a status from its flags and writes those flags to a log as
 * letters. currentReachabilityStatus reads fresh flags and chooses between two rules by
 * mLocalWiFiRef, which is fixed at construction. Change callbacks take a separate path: they check
 * the context and post a notification without computing a status. The log handler is shared by all
 * monitors of the process and guarded by gLogLock.
 */
#include "codecs/reachability/VizadOdazoziDidoderadeza.h"

#include <arpa/inet.h>
#include <cstdio>
#include <mutex>
#include <netinet/in.h>

#include "codecs/reachability/ReachabilityNotifier.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/net/ReachabilitySource.h"

namespace {

std::mutex gLogLock;
std::function<void(const std::string&)> gLogHandler;

std::shared_ptr<pf::ReachabilityTarget> targetForAddress(std::uint32_t address) {
    sockaddr_in record{};
    record.sin_family = AF_INET;
    record.sin_addr.s_addr = address;
    return pf::ReachabilityTarget::createWithAddress(record);
}

std::shared_ptr<VizadOdazoziDidoderadeza> monitorFor(std::shared_ptr<pf::ReachabilityTarget> target, bool localWiFi) {
    // Without a target the factories return null, so a monitor with an empty reference comes from
    // calling the constructor directly.
    return target ? std::make_shared<VizadOdazoziDidoderadeza>(std::move(target), localWiFi) : nullptr;
}

} // namespace

VizadOdazoziDidoderadeza::VizadOdazoziDidoderadeza(std::shared_ptr<pf::ReachabilityTarget> reachabilityRef,
                                                   bool localWiFiRef)
    : mReachabilityRef(std::move(reachabilityRef)), mLocalWiFiRef(localWiFiRef) {}

VizadOdazoziDidoderadeza::~VizadOdazoziDidoderadeza() {
    // Must precede the reset, as stopNotifier needs the target to unschedule it.
    stopNotifier();
    mReachabilityRef.reset();
}

std::shared_ptr<VizadOdazoziDidoderadeza>
VizadOdazoziDidoderadeza::reachabilityWithHostName(const std::string& hostName) {
    return monitorFor(pf::ReachabilityTarget::createWithName(hostName), false);
}

std::shared_ptr<VizadOdazoziDidoderadeza>
VizadOdazoziDidoderadeza::reachabilityWithAddress(const sockaddr_in& hostAddress) {
    return monitorFor(pf::ReachabilityTarget::createWithAddress(hostAddress), false);
}

std::shared_ptr<VizadOdazoziDidoderadeza> VizadOdazoziDidoderadeza::reachabilityForInternetConnection() {
    return monitorFor(targetForAddress(0), false);
}

std::shared_ptr<VizadOdazoziDidoderadeza> VizadOdazoziDidoderadeza::reachabilityForLocalWiFi() {
    return monitorFor(targetForAddress(htonl(0xa9fe0000)), true);
}

bool VizadOdazoziDidoderadeza::startNotifier() {
    // The context is passed weakly; if the monitor has gone when a change arrives,
    // ReachabilityCallback receives null and raises.
    return mReachabilityRef && ReachabilityNotifier::start(*mReachabilityRef, weak_from_this(), &ReachabilityCallback);
}

void VizadOdazoziDidoderadeza::stopNotifier() {
    if (mReachabilityRef) {
        ReachabilityNotifier::stop(*mReachabilityRef);
    }
}

void VizadOdazoziDidoderadeza::ReachabilityCallback(pf::ReachabilityTarget&, std::uint32_t, pf::Object* info) {
    // Null is tested first to get its own message, since dynamic_cast of a null pointer also
    // yields null and would be reported as a wrong class.
    if (info == nullptr) {
        pf::raise(pf::kInternalInconsistencyException, "info was NULL in ReachabilityCallback");
    }
    if (dynamic_cast<VizadOdazoziDidoderadeza*>(info) == nullptr) {
        pf::raise(pf::kInternalInconsistencyException, "info was wrong class in ReachabilityCallback");
    }
    pf::NotificationCenter::defaultCenter().postNotification(kChangedNotification, info->self());
}

void VizadOdazoziDidoderadeza::setLogHandler(std::function<void(const std::string& line)> handler) {
    std::lock_guard<std::mutex> guard(gLogLock);
    gLogHandler = std::move(handler);
}

void VizadOdazoziDidoderadeza::log(std::uint32_t flags, const char* operation) {
    // Each flag has a fixed column, with a dash when clear: Reachable and IsDirect alone print as
    // "-R ------d".
    auto letter = [flags](std::uint32_t bit, char set) { return (flags & bit) ? set : '-'; };
    std::string line = pf::stringWithFormat(
        "Reachability Flag Status: %c%c %c%c%c%c%c%c%c %s\n", letter(pf::kReachabilityFlagsIsWWAN, 'W'),
        letter(pf::kReachabilityFlagsReachable, 'R'), letter(pf::kReachabilityFlagsTransientConnection, 't'),
        letter(pf::kReachabilityFlagsConnectionRequired, 'c'), letter(pf::kReachabilityFlagsConnectionOnTraffic, 'C'),
        letter(pf::kReachabilityFlagsInterventionRequired, 'i'), letter(pf::kReachabilityFlagsConnectionOnDemand, 'D'),
        letter(pf::kReachabilityFlagsIsLocalAddress, 'l'), letter(pf::kReachabilityFlagsIsDirect, 'd'), operation);
    // The handler is copied under the lock and called after its release, so it may itself call
    // setLogHandler without deadlocking. A handler replaced in the meantime can still receive this
    // line.
    std::function<void(const std::string&)> handler;
    {
        std::lock_guard<std::mutex> guard(gLogLock);
        handler = gLogHandler;
    }
    if (handler) {
        handler(line);
    } else {
        std::fputs(line.c_str(), stderr);
    }
}

VizadOdazoziDidoderadeza::NetworkStatus VizadOdazoziDidoderadeza::localWiFiStatusForFlags(std::uint32_t flags) const {
    log(flags, "localWiFiStatusForFlags");
    // Reachable alone is not enough here: without IsDirect the result is NotReachable, where
    // networkStatusForFlags would give ReachableViaWiFi.
    bool both = (flags & pf::kReachabilityFlagsReachable) && (flags & pf::kReachabilityFlagsIsDirect);
    return both ? ReachableViaWiFi : NotReachable;
}

VizadOdazoziDidoderadeza::NetworkStatus VizadOdazoziDidoderadeza::networkStatusForFlags(std::uint32_t flags) const {
    log(flags, "networkStatusForFlags");
    if (!(flags & pf::kReachabilityFlagsReachable)) {
        return NotReachable;
    }
    // WWAN wins over the connection flags, so a WWAN target that still requires a connection is
    // reported as ReachableViaWWAN.
    if (flags & pf::kReachabilityFlagsIsWWAN) {
        return ReachableViaWWAN;
    }
    if (!(flags & pf::kReachabilityFlagsConnectionRequired)) {
        return ReachableViaWiFi;
    }
    // A required connection still counts as Wi-Fi if it can come up by itself. ConnectionRequired
    // with ConnectionOnDemand gives ReachableViaWiFi; adding InterventionRequired, or dropping the
    // on-demand flag with no on-traffic flag set, gives NotReachable.
    if ((flags & (pf::kReachabilityFlagsConnectionOnTraffic | pf::kReachabilityFlagsConnectionOnDemand)) &&
        !(flags & pf::kReachabilityFlagsInterventionRequired)) {
        return ReachableViaWiFi;
    }
    return NotReachable;
}

// Reads the raw flag, so it writes no log line and ignores mLocalWiFiRef. A failed read gives
// false.
bool VizadOdazoziDidoderadeza::connectionRequired() const {
    if (!mReachabilityRef) {
        pf::raise(pf::kInternalInconsistencyException, "connectionRequired called with NULL reachabilityRef");
    }
    std::uint32_t flags = 0;
    return mReachabilityRef->getFlags(flags) && (flags & pf::kReachabilityFlagsConnectionRequired);
}

VizadOdazoziDidoderadeza::NetworkStatus VizadOdazoziDidoderadeza::currentReachabilityStatus() const {
    if (!mReachabilityRef) {
        pf::raise(pf::kInternalInconsistencyException, "currentNetworkStatus called with NULL reachabilityRef");
    }
    std::uint32_t flags = 0;
    // A failed read returns before either rule runs, so no log line is written for it.
    if (!mReachabilityRef->getFlags(flags)) {
        return NotReachable;
    }
    // The numeric values differ from those of KeyedReachability, where 1 is WWAN and 2 is Wi-Fi,
    // so statuses of the two classes must not be mixed as integers.
    return mLocalWiFiRef ? localWiFiStatusForFlags(flags) : networkStatusForFlags(flags);
}
