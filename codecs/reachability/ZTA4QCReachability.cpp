/*
 * Wraps one reachability target and turns its flag bits into yes-or-no answers, a status and a
 * text and, while a notifier runs, into block calls and a notification. The factories build a
 * target and hand it to create; the queries then read the flags afresh through currentFlags.
 * startNotifier puts a callback and a serial queue on the target, and from there a change travels
 * through reachabilityChanged to a block and on to the main queue. A running monitor holds a
 * reference to itself until stopNotifier drops it. mLock guards the blocks, the queue and that
 * reference.
 */
#include "codecs/reachability/ZTA4QCReachability.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include "platform/base/DispatchQueue.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/net/ReachabilitySource.h"

namespace {

// The address goes into the record as it is, so callers must pass it in network byte order.
std::shared_ptr<pf::ReachabilityTarget> targetForAddress(std::uint32_t address) {
    sockaddr_in record{};
    record.sin_family = AF_INET;
    record.sin_addr.s_addr = address;
    return pf::ReachabilityTarget::createWithAddress(record);
}

// Lets a queue go without ending it from its own thread.
void releaseQueue(std::shared_ptr<pf::DispatchQueue> queue) {
    // A monitor can be stopped from its own block, which runs on this queue. The empty task
    // matters only for its capture: it carries a reference to a global queue and drops it there.
    if (queue && queue->isCurrent()) {
        pf::DispatchQueue::global()->async([queue] {});
    }
}

} // namespace

ZTA4QCReachability::ZTA4QCReachability(std::shared_ptr<pf::ReachabilityTarget> reachabilityRef)
    : mReachabilityRef(std::move(reachabilityRef)) {}

ZTA4QCReachability::~ZTA4QCReachability() {
    // A running notifier keeps the object alive, so here it has stopped already (or never run).
    if (mReachabilityRef) {
        mReachabilityRef->setCallback(nullptr);
        mReachabilityRef->setDispatchQueue(nullptr);
    }
    releaseQueue(std::move(mReachabilitySerialQueue));
    mReachabilityRef.reset();
    mReachableBlock = nullptr;
    mUnreachableBlock = nullptr;
}

// A null target is accepted here: such a monitor reads its flags as 0 and its startNotifier
// returns false. The factories below return null instead.
std::shared_ptr<ZTA4QCReachability>
ZTA4QCReachability::create(std::shared_ptr<pf::ReachabilityTarget> reachabilityRef) {
    return std::make_shared<ZTA4QCReachability>(std::move(reachabilityRef));
}

std::shared_ptr<ZTA4QCReachability> ZTA4QCReachability::reachabilityWithHostname(const std::string& hostname) {
    auto target = pf::ReachabilityTarget::createWithName(hostname);
    return target ? create(std::move(target)) : nullptr;
}

std::shared_ptr<ZTA4QCReachability> ZTA4QCReachability::reachabilityWithAddress(const sockaddr_in& hostAddress) {
    auto target = pf::ReachabilityTarget::createWithAddress(hostAddress);
    return target ? create(std::move(target)) : nullptr;
}

std::shared_ptr<ZTA4QCReachability> ZTA4QCReachability::reachabilityForInternetConnection() {
    auto target = targetForAddress(0);
    return target ? create(std::move(target)) : nullptr;
}

std::shared_ptr<ZTA4QCReachability> ZTA4QCReachability::reachabilityForLocalWiFi() {
    // The constant is written in host order; htonl brings it to the network order that
    // targetForAddress expects.
    auto target = targetForAddress(htonl(0xa9fe0000));
    return target ? create(std::move(target)) : nullptr;
}

bool ZTA4QCReachability::startNotifier() {
    if (!mReachabilityRef) {
        return false;
    }
    auto self = std::static_pointer_cast<ZTA4QCReachability>(shared_from_this());
    auto queue = pf::DispatchQueue::createSerial(kSerialQueueLabel);
    {
        std::lock_guard<std::mutex> guard(mLock);
        // The self reference is stored before the callback is set, so the monitor is already held
        // when the first change arrives.
        mReachabilityObject = self;
        mReachabilitySerialQueue = queue;
    }
    // The callback holds the monitor weakly, so the target adds no owner; lock then keeps the
    // monitor alive for the length of one call.
    std::weak_ptr<ZTA4QCReachability> context = self;
    bool ok = mReachabilityRef->setCallback([context](pf::ReachabilityTarget&, std::uint32_t flags) {
        if (auto reachability = context.lock()) {
            reachability->reachabilityChanged(flags);
        }
    });
    ok = ok && mReachabilityRef->setDispatchQueue(queue);
    if (!ok) {
        // Undoes a half-made start, above all the self reference, which would otherwise keep the
        // monitor alive.
        stopNotifier();
        return false;
    }
    return true;
}

void ZTA4QCReachability::stopNotifier() {
    if (mReachabilityRef) {
        mReachabilityRef->setCallback(nullptr);
        mReachabilityRef->setDispatchQueue(nullptr);
    }
    std::shared_ptr<pf::DispatchQueue> queue;
    std::shared_ptr<ZTA4QCReachability> object;
    {
        // The members are only moved out under the lock and are released after it. Dropping the
        // last self reference inside this scope would destroy mLock while the guard still holds
        // it. A second call finds both pointers empty.
        std::lock_guard<std::mutex> guard(mLock);
        queue = std::move(mReachabilitySerialQueue);
        object = std::move(mReachabilityObject);
    }
    releaseQueue(std::move(queue));
    // `object` may hold the last reference: the object can go away when this returns.
}

void ZTA4QCReachability::reachabilityChanged(std::uint32_t flags) {
    auto self = std::static_pointer_cast<ZTA4QCReachability>(shared_from_this());
    // The blocks run right here, on the caller's thread, before the notification is queued. The
    // getters return copies, so no lock is held during the call and a block may set blocks or stop
    // the notifier.
    if (isReachableWithFlags(flags)) {
        if (auto block = reachableBlock()) {
            block(self);
        }
    } else if (auto block = unreachableBlock()) {
        block(self);
    }
    // Capturing self keeps the monitor alive until the main queue has posted, even if a block has
    // just stopped it.
    pf::DispatchQueue::main()->async(
        [self] { pf::NotificationCenter::defaultCenter().postNotification(kChangedNotification, self); });
}

bool ZTA4QCReachability::isReachableWithFlags(std::uint32_t flags) const {
    if (!(flags & pf::kReachabilityFlagsReachable)) {
        return false;
    }
    const std::uint32_t transientAndRequired =
        pf::kReachabilityFlagsTransientConnection | pf::kReachabilityFlagsConnectionRequired;
    // Both bits must be set to refuse: Reachable with ConnectionRequired alone still counts as
    // reachable, and adding TransientConnection makes it unreachable.
    if ((flags & transientAndRequired) == transientAndRequired) {
        return false;
    }
    if ((flags & pf::kReachabilityFlagsIsWWAN) && !reachableOnWWAN()) {
        return false;
    }
    return true;
}

std::uint32_t ZTA4QCReachability::currentFlags() const {
    std::uint32_t flags = 0;
    if (mReachabilityRef) {
        mReachabilityRef->getFlags(flags);
    }
    return flags;
}

bool ZTA4QCReachability::isReachable() const {
    return isReachableWithFlags(currentFlags());
}

bool ZTA4QCReachability::isReachableViaWWAN() const {
    std::uint32_t flags = currentFlags();
    // Looks at the two bits alone: reachableOnWWAN and the transient rule play no part, so this
    // can be true while isReachable is false.
    return (flags & pf::kReachabilityFlagsReachable) && (flags & pf::kReachabilityFlagsIsWWAN);
}

bool ZTA4QCReachability::isReachableViaWiFi() const {
    std::uint32_t flags = currentFlags();
    return (flags & pf::kReachabilityFlagsReachable) && !(flags & pf::kReachabilityFlagsIsWWAN);
}

bool ZTA4QCReachability::isConnectionRequired() const {
    return (currentFlags() & pf::kReachabilityFlagsConnectionRequired) != 0;
}

bool ZTA4QCReachability::connectionRequired() const {
    return isConnectionRequired();
}

bool ZTA4QCReachability::isConnectionOnDemand() const {
    std::uint32_t flags = currentFlags();
    return (flags & pf::kReachabilityFlagsConnectionRequired) &&
           (flags & (pf::kReachabilityFlagsConnectionOnTraffic | pf::kReachabilityFlagsConnectionOnDemand));
}

bool ZTA4QCReachability::isInterventionRequired() const {
    std::uint32_t flags = currentFlags();
    return (flags & pf::kReachabilityFlagsConnectionRequired) && (flags & pf::kReachabilityFlagsInterventionRequired);
}

ZTA4QCReachability::NetworkStatus ZTA4QCReachability::currentReachabilityStatus() const {
    // isReachable goes first because it honours reachableOnWWAN: with WWAN switched off, a WWAN
    // link ends here as NotReachable instead of falling through to ReachableViaWWAN.
    if (!isReachable()) {
        return NotReachable;
    }
    if (isReachableViaWiFi()) {
        return ReachableViaWiFi;
    }
    return ReachableViaWWAN;
}

std::uint32_t ZTA4QCReachability::reachabilityFlags() const {
    return currentFlags();
}

std::string ZTA4QCReachability::currentReachabilityString() const {
    switch (currentReachabilityStatus()) {
    case ReachableViaWWAN:
        return pf::Bundle::main()->localizedString("Cellular", "");
    case ReachableViaWiFi:
        return pf::Bundle::main()->localizedString("WiFi", "");
    default:
        return pf::Bundle::main()->localizedString("No Connection", "");
    }
}

std::string ZTA4QCReachability::currentReachabilityFlags() const {
    std::uint32_t flags = currentFlags();
    // Case tells two letters apart: c is ConnectionRequired and C is ConnectionOnTraffic. With
    // just Reachable and IsDirect set, the text is "-R ------d".
    auto letter = [flags](std::uint32_t bit, char set) { return (flags & bit) ? set : '-'; };
    return pf::stringWithFormat(
        "%c%c %c%c%c%c%c%c%c", letter(pf::kReachabilityFlagsIsWWAN, 'W'), letter(pf::kReachabilityFlagsReachable, 'R'),
        letter(pf::kReachabilityFlagsConnectionRequired, 'c'), letter(pf::kReachabilityFlagsTransientConnection, 't'),
        letter(pf::kReachabilityFlagsInterventionRequired, 'i'), letter(pf::kReachabilityFlagsConnectionOnTraffic, 'C'),
        letter(pf::kReachabilityFlagsConnectionOnDemand, 'D'), letter(pf::kReachabilityFlagsIsLocalAddress, 'l'),
        letter(pf::kReachabilityFlagsIsDirect, 'd'));
}

ZTA4QCReachability::NetworkReachable ZTA4QCReachability::reachableBlock() const {
    std::lock_guard<std::mutex> guard(mLock);
    return mReachableBlock;
}

void ZTA4QCReachability::setReachableBlock(NetworkReachable block) {
    std::lock_guard<std::mutex> guard(mLock);
    mReachableBlock = std::move(block);
}

ZTA4QCReachability::NetworkUnreachable ZTA4QCReachability::unreachableBlock() const {
    std::lock_guard<std::mutex> guard(mLock);
    return mUnreachableBlock;
}

void ZTA4QCReachability::setUnreachableBlock(NetworkUnreachable block) {
    std::lock_guard<std::mutex> guard(mLock);
    mUnreachableBlock = std::move(block);
}

std::shared_ptr<pf::DispatchQueue> ZTA4QCReachability::reachabilitySerialQueue() const {
    std::lock_guard<std::mutex> guard(mLock);
    return mReachabilitySerialQueue;
}

std::shared_ptr<ZTA4QCReachability> ZTA4QCReachability::reachabilityObject() const {
    std::lock_guard<std::mutex> guard(mLock);
    return mReachabilityObject;
}
