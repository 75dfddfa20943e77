/*
 * Turns the flags of one watched target into a status or a yes/no answer, and posts a notification
 * when they change. A query first runs require, then reads fresh flags through readFlags, and the
 * status queries hand them to networkStatusForFlags; no status is cached between calls. The key
 * picks the status rule and is also the monitor's identity in isEqual and hash, so a lock guards
 * it. What differs between subclasses arrives through mNames.
 */
#include "codecs/reachability/KeyedReachability.h"

#include <arpa/inet.h>
#include <cstdio>
#include <cstring>
#include <netinet/in.h>

#include "codecs/reachability/ReachabilityNotifier.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/String.h"
#include "platform/net/ReachabilitySource.h"

const std::uint32_t KeyedReachability::kLinkLocalNetwork = htonl(0xa9fe0000);

// The names are held by reference, so they must outlive the monitor. The key stays null until
// setKey runs.
KeyedReachability::KeyedReachability(const KeyedReachabilityNames& names, std::shared_ptr<pf::String> localWiFiKey,
                                     std::shared_ptr<pf::ReachabilityTarget> reachabilityRef)
    : mNames(names), mLocalWiFiKey(std::move(localWiFiKey)), mReachabilityRef(std::move(reachabilityRef)) {}

KeyedReachability::~KeyedReachability() {
    // Stopping comes before the reset because stopNotifier does nothing once the target reference
    // is empty.
    stopNotifier();
    mReachabilityRef.reset();
    std::lock_guard<std::mutex> guard(mKeyLock);
    key_.reset();
}

std::string KeyedReachability::makeAddressKey(std::uint32_t address) {
    unsigned char bytes[4];
    std::memcpy(bytes, &address, sizeof(bytes));
    char text[16];
    std::snprintf(text, sizeof(text), "%d.%d.%d.%d", bytes[0], bytes[1], bytes[2], bytes[3]);
    return text;
}

std::shared_ptr<pf::ReachabilityTarget> KeyedReachability::targetWithHostName(const std::string& hostName) {
    return pf::ReachabilityTarget::createWithName(hostName);
}

std::shared_ptr<pf::ReachabilityTarget> KeyedReachability::targetWithAddress(const sockaddr_in& address) {
    return pf::ReachabilityTarget::createWithAddress(address);
}

std::shared_ptr<pf::ReachabilityTarget> KeyedReachability::targetWithAddress(std::uint32_t address) {
    sockaddr_in record{};
    record.sin_family = AF_INET;
    record.sin_port = 0;
    record.sin_addr.s_addr = address;
    return pf::ReachabilityTarget::createWithAddress(record);
}

std::uint32_t KeyedReachability::addressOf(const sockaddr_in& address) {
    return address.sin_addr.s_addr;
}

bool KeyedReachability::startNotifier() {
    return mReachabilityRef && ReachabilityNotifier::start(*mReachabilityRef, weak_from_this(), mNames.callback);
}

void KeyedReachability::stopNotifier() {
    if (mReachabilityRef) {
        ReachabilityNotifier::stop(*mReachabilityRef);
    }
}

void KeyedReachability::postChange(const KeyedReachabilityNames& names, pf::Object* info, bool isOwnClass,
                                   const char* wrongClassText) {
    // A null wrongClassText selects the lenient mode, in which a null info skips these checks and
    // ends in the quiet return below.
    if (wrongClassText != nullptr) {
        if (info == nullptr) {
            pf::raise(pf::kInternalInconsistencyException, "info was NULL in ReachabilityCallback");
        }
        if (!isOwnClass) {
            pf::raise(pf::kInternalInconsistencyException, "%s", wrongClassText);
        }
    }
    if (info == nullptr) {
        return;
    }
    pf::NotificationCenter::defaultCenter().postNotification(names.notificationName, info->self());
}

// Targets and concrete classes play no part: monitors of two different subclasses are equal when
// their key texts match.
bool KeyedReachability::isEqual(const pf::Object& other) const {
    auto* that = dynamic_cast<const KeyedReachability*>(&other);
    if (that == nullptr) {
        return false;
    }
    // Each key is fetched under its own lock, one after the other. Holding both locks together
    // would take the same non-recursive mutex twice when a monitor is compared with itself.
    auto mine = key();
    auto theirs = that->key();
    if (!mine || !theirs) {
        // Two missing keys count as equal; one missing key does not match a present one.
        return mine == theirs;
    }
    return mine->isEqual(*theirs);
}

// Built from the key alone to agree with isEqual. Since setKey can change the result, the key must
// stay put while the monitor sits in a hashed container.
std::size_t KeyedReachability::hash() const {
    auto mine = key();
    return mine ? mine->hash() : 0;
}

std::shared_ptr<pf::String> KeyedReachability::key() const {
    std::lock_guard<std::mutex> guard(mKeyLock);
    return key_;
}

void KeyedReachability::setKey(const std::shared_ptr<pf::String>& key) {
    // The copy is made before locking, so the lock covers just the assignment.
    auto copy = key ? pf::as<pf::String>(key->copy()) : nullptr;
    std::lock_guard<std::mutex> guard(mKeyLock);
    key_ = std::move(copy);
}

// Raises only for subclasses that ask for checks. For the others a null target passes here and
// readFlags then reports failure, which the callers turn into NotReachable, false or 0.
void KeyedReachability::require(const char* text) const {
    if (mNames.checksPreconditions && !mReachabilityRef) {
        pf::raise(pf::kInternalInconsistencyException, "%s", text);
    }
}

bool KeyedReachability::readFlags(std::uint32_t& flags) const {
    flags = 0;
    return mReachabilityRef && mReachabilityRef->getFlags(flags);
}

KeyedReachability::NetworkStatus KeyedReachability::networkStatusForFlags(std::uint32_t flags) const {
    if (!(flags & pf::kReachabilityFlagsReachable)) {
        return NotReachable;
    }
    // This compares pointers, not texts, so an equal text in another string object falls through
    // to the general rule. Under the local rule, Reachable without IsDirect counts as not
    // reachable.
    if (key().get() == mLocalWiFiKey.get()) {
        return (flags & pf::kReachabilityFlagsIsDirect) ? ReachableViaWiFi : NotReachable;
    }
    // WWAN is tested before any connection flag, so Reachable, IsWWAN and ConnectionRequired
    // together still give ReachableViaWWAN.
    if (flags & pf::kReachabilityFlagsIsWWAN) {
        return ReachableViaWWAN;
    }
    // Reachable, IsLocalAddress and IsDirect have no say in the choice below, so they are masked
    // out to allow exact comparisons.
    std::uint32_t rest = flags & ~(pf::kReachabilityFlagsReachable | pf::kReachabilityFlagsIsLocalAddress |
                                   pf::kReachabilityFlagsIsDirect);
    // This exact pair must be tested before the looser checks, which would report Wi-Fi for it.
    // With ConnectionOnTraffic added, rest no longer equals the pair and the next test gives
    // ReachableViaWiFi.
    if (rest == (pf::kReachabilityFlagsTransientConnection | pf::kReachabilityFlagsConnectionRequired)) {
        return NotReachable;
    }
    if (rest & pf::kReachabilityFlagsTransientConnection) {
        return ReachableViaWiFi;
    }
    if (rest == 0) {
        return ReachableViaWiFi;
    }
    if (rest & pf::kReachabilityFlagsConnectionRequired) {
        return ReachableViaWiFi;
    }
    // Reached when rest holds neither TransientConnection nor ConnectionRequired but some other
    // flag, such as InterventionRequired alone.
    return NotReachable;
}

KeyedReachability::NetworkStatus KeyedReachability::currentReachabilityStatus() const {
    require("currentReachabilityStatus called with NULL reachabilityRef");
    std::uint32_t flags = 0;
    return readFlags(flags) ? networkStatusForFlags(flags) : NotReachable;
}

bool KeyedReachability::isReachable() const {
    require("isReachable called with NULL reachabilityRef");
    std::uint32_t flags = 0;
    return readFlags(flags) && networkStatusForFlags(flags) != NotReachable;
}

bool KeyedReachability::isReachableViaWWAN() const {
    require("isReachableViaWWAN called with NULL reachabilityRef");
    std::uint32_t flags = 0;
    return readFlags(flags) && networkStatusForFlags(flags) == ReachableViaWWAN;
}

bool KeyedReachability::isReachableViaWiFi() const {
    require("isReachableViaWiFi called with NULL reachabilityRef");
    std::uint32_t flags = 0;
    return readFlags(flags) && networkStatusForFlags(flags) == ReachableViaWiFi;
}

bool KeyedReachability::isConnectionRequired() const {
    require("isConnectionRequired called with NULL reachabilityRef");
    std::uint32_t flags = 0;
    // Tests the raw flag without the key's rule or the Reachable flag, so it can be true while the
    // status is NotReachable.
    return readFlags(flags) && (flags & pf::kReachabilityFlagsConnectionRequired);
}

bool KeyedReachability::connectionRequired() const {
    return isConnectionRequired();
}

bool KeyedReachability::isConnectionOnDemand() const {
    require("isConnectionIsOnDemand called with NULL reachabilityRef");
    std::uint32_t flags = 0;
    // Either of the two automatic triggers is enough, but without ConnectionRequired they count
    // for nothing.
    return readFlags(flags) && (flags & pf::kReachabilityFlagsConnectionRequired) &&
           (flags & (pf::kReachabilityFlagsConnectionOnTraffic | pf::kReachabilityFlagsConnectionOnDemand));
}

bool KeyedReachability::isInterventionRequired() const {
    require("isInterventionRequired called with NULL reachabilityRef");
    std::uint32_t flags = 0;
    return readFlags(flags) && (flags & pf::kReachabilityFlagsConnectionRequired) &&
           (flags & pf::kReachabilityFlagsInterventionRequired);
}

std::uint32_t KeyedReachability::reachabilityFlags() const {
    require("reachabilityFlags called with NULL reachabilityRef");
    std::uint32_t flags = 0;
    // The result is ignored on purpose of the return type: with no target, readFlags has already
    // set flags to 0.
    readFlags(flags);
    return flags;
}
