/*
 * Tells how an IPv4 address or a host can be reached, and reports changes. A source supplies the
 * flags, from the kernel's routing table or from values set by hand, and starts watching with its
 * first listener and stops with its last. A target ties one host or address to the source shared
 * when it was created. A change runs from notifyChange to sourceChanged, which posts a check to
 * the target's run loops and queue; there deliver reads the flags again and calls back if they
 * differ. Locks are released before listeners and callbacks run.
 */
#include "platform/net/ReachabilitySource.h"
#include "platform/foundation/UniqueFd.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "platform/base/DispatchQueue.h"
#include "platform/base/RunLoop.h"

namespace pf {

// ---------------------------------------------------------------------------------------------------------------
// Source and its listeners

namespace {

std::mutex gSharedLock;
// Never destroyed: threads that live for the whole program may still reach it while exit runs.
std::shared_ptr<ReachabilitySource>& gShared = *new std::shared_ptr<ReachabilitySource>;

} // namespace

ReachabilitySource::~ReachabilitySource() = default;

// Creation happens under the lock, so racing callers get the same source. After setShared(nullptr)
// the next call makes a new one.
std::shared_ptr<ReachabilitySource> ReachabilitySource::shared() {
    std::lock_guard<std::mutex> guard(gSharedLock);
    if (!gShared) {
        gShared = std::make_shared<RoutingTableReachabilitySource>();
    }
    return gShared;
}

void ReachabilitySource::setShared(std::shared_ptr<ReachabilitySource> source) {
    // Declared before the guard, so it is destroyed after the unlock. Releasing the old source may
    // run its destructor, which can join a thread and must not do so under gSharedLock.
    std::shared_ptr<ReachabilitySource> old;
    std::lock_guard<std::mutex> guard(gSharedLock);
    old = std::move(gShared);
    gShared = std::move(source);
}

ReachabilitySource::ListenerToken ReachabilitySource::addChangeListener(std::function<void()> listener) {
    bool first = false;
    ListenerToken token;
    {
        std::lock_guard<std::mutex> guard(mListenerLock);
        first = mListeners.empty();
        token = mNextToken++;
        mListeners.emplace(token, std::make_shared<std::function<void()>>(std::move(listener)));
    }
    // Called after mListenerLock is released, because the watching it starts leads to
    // notifyChange, which takes that lock.
    if (first) {
        startWatching();
    }
    return token;
}

void ReachabilitySource::removeChangeListener(ListenerToken token) {
    bool last = false;
    {
        std::lock_guard<std::mutex> guard(mListenerLock);
        // An unknown or already removed token changes nothing and must not stop the watching.
        if (mListeners.erase(token) == 0) {
            return;
        }
        last = mListeners.empty();
    }
    // Stopping can wait for the watcher thread, which may itself be waiting for mListenerLock in
    // notifyChange. With the lock still held, neither would go on.
    if (last) {
        stopWatching();
    }
}

// Listeners are copied under the lock and called without it, so a listener may add or remove
// listeners. One removed during the round can still be called once; the shared pointer keeps its
// function alive until then.
void ReachabilitySource::notifyChange() {
    std::vector<std::shared_ptr<std::function<void()>>> listeners;
    {
        std::lock_guard<std::mutex> guard(mListenerLock);
        for (auto& entry : mListeners) {
            listeners.push_back(entry.second);
        }
    }
    for (auto& listener : listeners) {
        (*listener)();
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Routing table through rtnetlink

namespace {

constexpr std::uint32_t kLoopback = 0x7f000001; // host order

// A routing socket that is either open and bound or not ok(). `groups` is a bit mask of the
// kernel's change broadcasts to receive; 0 suits plain questions and answers.
class NetlinkSocket {
public:
    explicit NetlinkSocket(unsigned groups = 0) {
        mFd.reset(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE));
        if (!mFd) {
            return;
        }
        // The port id stays 0, so the kernel picks a unique one and several of these sockets can
        // be open in one process.
        sockaddr_nl local{};
        local.nl_family = AF_NETLINK;
        local.nl_groups = groups;
        if (::bind(mFd.get(), reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0) {
            mFd.reset();
        }
    }

    int fd() const { return mFd.get(); }
    bool ok() const { return mFd.valid(); }

private:
    UniqueFd mFd;
};

// Sent as raw bytes, so the fields must keep this order: netlink header, route message, then
// attributes.
struct RouteRequest {
    nlmsghdr header;
    rtmsg route;
    char attributes[64];
};

// Appends at the current end and moves nlmsg_len past it, so the header's length must be set first
// and the attribute must fit the 64 bytes, which is not checked here. With an IPv4 address the
// length goes from 16 + 12 = 28 to 28 + 8 = 36.
void addAttribute(RouteRequest& request, unsigned short type, const void* data, unsigned short length) {
    auto* attribute =
        reinterpret_cast<rtattr*>(reinterpret_cast<char*>(&request) + NLMSG_ALIGN(request.header.nlmsg_len));
    attribute->rta_type = type;
    attribute->rta_len = RTA_LENGTH(length);
    std::memcpy(RTA_DATA(attribute), data, length);
    request.header.nlmsg_len = NLMSG_ALIGN(request.header.nlmsg_len) + RTA_ALIGN(attribute->rta_len);
}

struct RouteInfo {
    unsigned char type = RTN_UNSPEC;
    unsigned char dstLength = 0;
    unsigned char table = 0;
    bool hasGateway = false;
    int outputInterface = 0;
};

RouteInfo parseRoute(const nlmsghdr* message) {
    RouteInfo info;
    const auto* route = static_cast<const rtmsg*>(NLMSG_DATA(message));
    info.type = route->rtm_type;
    info.dstLength = route->rtm_dst_len;
    info.table = route->rtm_table;
    int length = static_cast<int>(RTM_PAYLOAD(message));
    // RTA_NEXT also takes the attribute's size off `length`, and RTA_OK stops the walk when the
    // rest is too short for another.
    for (const rtattr* attribute = RTM_RTA(route); RTA_OK(attribute, length); attribute = RTA_NEXT(attribute, length)) {
        switch (attribute->rta_type) {
        case RTA_GATEWAY:
            info.hasGateway = true;
            break;
        case RTA_OIF:
            if (RTA_PAYLOAD(attribute) >= sizeof(int)) {
                std::memcpy(&info.outputInterface, RTA_DATA(attribute), sizeof(int));
            }
            break;
        // The header's table field has 8 bits, so the attribute carries larger ids. Those above
        // 255 become 0 rather than being cut: 510 cut to 8 bits would be 254, the main table.
        case RTA_TABLE:
            if (RTA_PAYLOAD(attribute) >= sizeof(std::uint32_t)) {
                std::uint32_t table = 0;
                std::memcpy(&table, RTA_DATA(attribute), sizeof(table));
                info.table = static_cast<unsigned char>(table > 255 ? 0 : table);
            }
            break;
        // The next hops are nested in this attribute and are not read. The route counts as having
        // a gateway, and its interface is unknown unless another attribute names it.
        case RTA_MULTIPATH:
            info.hasGateway = true;
            break;
        default:
            break;
        }
    }
    return info;
}

// Sends the request and hands every route message of the answer to `each`. False when the kernel could not be
// asked or answered with an error other than "no route".
template <class Each> bool askRoutes(RouteRequest& request, Each each, bool& noRoute) {
    noRoute = false;
    // A socket for each question keeps its answer apart from those of other threads.
    NetlinkSocket socket;
    if (!socket.ok()) {
        return false;
    }
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    request.header.nlmsg_seq = 1;
    if (::sendto(socket.fd(), &request, request.header.nlmsg_len, 0, reinterpret_cast<sockaddr*>(&kernel),
                 sizeof(kernel)) < 0) {
        return false;
    }
    // Aligned because the message headers are read in place.
    alignas(nlmsghdr) char buffer[16384];
    // A dump may span several datagrams, each with several messages. The loop ends at a closing
    // message, an error, or a message that is not part of a series.
    for (;;) {
        ssize_t received = ::recv(socket.fd(), buffer, sizeof(buffer), 0);
        if (received < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (received == 0) {
            return false;
        }
        const std::size_t length = static_cast<std::size_t>(received);
        for (std::size_t offset = 0; offset + sizeof(nlmsghdr) <= length;) {
            auto* message = reinterpret_cast<nlmsghdr*>(buffer + offset);
            // A length below the header's size would stall or mislead the walk, and one beyond the
            // received bytes would read past them, as with a datagram cut to the buffer. The loop
            // condition keeps `length - offset` from going below zero.
            if (message->nlmsg_len < sizeof(nlmsghdr) || message->nlmsg_len > length - offset) {
                return false;
            }
            offset += NLMSG_ALIGN(message->nlmsg_len);
            if (message->nlmsg_type == NLMSG_DONE) {
                return true;
            }
            if (message->nlmsg_type == NLMSG_ERROR) {
                if (message->nlmsg_len < NLMSG_LENGTH(sizeof(nlmsgerr))) {
                    return false;
                }
                const auto* error = static_cast<const nlmsgerr*>(NLMSG_DATA(message));
                // The kernel sends errno values negated; 0 is an acknowledgement.
                if (error->error == 0) {
                    return true;
                }
                int code = -error->error;
                // These mean that the kernel did answer and has no way to the address. That is a
                // result, so it is reported through `noRoute` and not as a failure.
                if (code == ENETUNREACH || code == EHOSTUNREACH || code == ESRCH || code == EINVAL) {
                    noRoute = true;
                    return true;
                }
                return false;
            }
            if (message->nlmsg_type == RTM_NEWROUTE && message->nlmsg_len >= NLMSG_LENGTH(sizeof(rtmsg))) {
                each(parseRoute(message));
            }
            // The answer for a single address comes without this flag and has no closing message,
            // so waiting for more would block.
            if (!(message->nlmsg_flags & NLM_F_MULTI)) {
                return true;
            }
        }
    }
}

// An index of 0, or one whose interface has gone, gives no extra flags.
ReachabilityFlags interfaceFlags(int index) {
    char name[IF_NAMESIZE + 1] = {};
    if (index > 0 && ::if_indextoname(static_cast<unsigned>(index), name) != nullptr) {
        // Cellular modems appear as wwan interfaces.
        if (std::strncmp(name, "wwan", 4) == 0) {
            return kReachabilityFlagsIsWWAN;
        }
    }
    return 0;
}

// Internet: reachable through a default route of the main table.
std::optional<ReachabilityFlags> internetFlags() {
    RouteRequest request{};
    request.header.nlmsg_len = NLMSG_LENGTH(sizeof(rtmsg));
    request.header.nlmsg_type = RTM_GETROUTE;
    // The dump flag asks for the whole IPv4 table instead of the route to one address.
    request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    request.route.rtm_family = AF_INET;
    ReachabilityFlags flags = 0;
    bool noRoute = false;
    bool ok = askRoutes(
        request,
        [&](const RouteInfo& route) {
            // A destination length of 0 marks a default route. The first one found decides the
            // flags; later ones are passed over.
            if (route.dstLength == 0 && route.type == RTN_UNICAST && route.table == RT_TABLE_MAIN &&
                !(flags & kReachabilityFlagsReachable)) {
                flags = kReachabilityFlagsReachable | interfaceFlags(route.outputInterface);
            }
        },
        noRoute);
    if (!ok) {
        return std::nullopt;
    }
    // `noRoute` needs no test: without a default route the flags are still 0, which means
    // unreachable, while nullopt means that the kernel could not be asked.
    return flags;
}

// Any other address: the route the kernel would take.
std::optional<ReachabilityFlags> addressFlags(std::uint32_t address) {
    if (address == 0) {
        return internetFlags();
    }
    RouteRequest request{};
    request.header.nlmsg_len = NLMSG_LENGTH(sizeof(rtmsg));
    request.header.nlmsg_type = RTM_GETROUTE;
    request.header.nlmsg_flags = NLM_F_REQUEST;
    request.route.rtm_family = AF_INET;
    // All 32 bits count, so the question is about this one address. It is passed in network byte
    // order, as the kernel expects.
    request.route.rtm_dst_len = 32;
    addAttribute(request, RTA_DST, &address, sizeof(address));
    ReachabilityFlags flags = 0;
    bool noRoute = false;
    bool ok = askRoutes(
        request,
        [&](const RouteInfo& route) {
            switch (route.type) {
            case RTN_LOCAL:
                flags = kReachabilityFlagsReachable | kReachabilityFlagsIsLocalAddress | kReachabilityFlagsIsDirect;
                break;
            case RTN_UNICAST:
            case RTN_BROADCAST:
            case RTN_MULTICAST:
                flags = kReachabilityFlagsReachable | interfaceFlags(route.outputInterface);
                // Without a gateway the destination is on the attached network itself.
                if (!route.hasGateway) {
                    flags |= kReachabilityFlagsIsDirect;
                }
                break;
            default:
                flags = 0;
                break;
            }
        },
        noRoute);
    if (!ok) {
        return std::nullopt;
    }
    return noRoute ? 0 : flags;
}

// The address a host name stands for, without any lookup traffic; 0 (the internet) for real names.
std::uint32_t addressOfHost(const std::string& hostName) {
    in_addr parsed{};
    if (::inet_pton(AF_INET, hostName.c_str(), &parsed) == 1) {
        return parsed.s_addr;
    }
    if (hostName == "localhost") {
        return htonl(kLoopback);
    }
    return 0;
}

} // namespace

// The thread must be joined or detached before this is destroyed, as destroying a joinable
// std::thread ends the program.
struct RoutingTableReachabilitySource::Watcher {
    UniqueFd wakeFd;
    std::thread thread;
};

RoutingTableReachabilitySource::RoutingTableReachabilitySource() = default;

RoutingTableReachabilitySource::~RoutingTableReachabilitySource() {
    // The watcher thread uses `this`, so it is stopped while the members still exist.
    stopWatching();
}

bool RoutingTableReachabilitySource::canCreateTarget(const std::string& hostName) {
    // Parsing goes through c_str(), which would end at an embedded zero byte and judge a different
    // name.
    return !hostName.empty() && hostName.find('\0') == std::string::npos;
}

bool RoutingTableReachabilitySource::canCreateTarget(std::uint32_t) {
    return true;
}

std::optional<ReachabilityFlags> RoutingTableReachabilitySource::flagsForHost(const std::string& hostName) {
    return addressFlags(addressOfHost(hostName));
}

std::optional<ReachabilityFlags> RoutingTableReachabilitySource::flagsForAddress(std::uint32_t address) {
    return addressFlags(address);
}

void RoutingTableReachabilitySource::startWatching() {
    std::lock_guard<std::mutex> guard(mWatchLock);
    // An earlier watcher is ended first, so at most one is held.
    stopWatchingLocked();
    auto socket = std::make_shared<NetlinkSocket>(RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV4_ROUTE);
    UniqueFd wake(::eventfd(0, EFD_CLOEXEC));
    // With nothing to wait on, no thread starts and mWatcher stays null, which stopWatchingLocked
    // accepts.
    if (!socket->ok() || !wake) {
        return;
    }
    // Taken before the move below empties `wake`. The thread gets the bare number, since the
    // watcher owns the descriptor, but it shares ownership of the socket.
    const int wakeFd = wake.get();
    auto watcher = std::make_unique<Watcher>();
    watcher->wakeFd = std::move(wake);
    watcher->thread = std::thread([this, socket, wakeFd] {
        alignas(nlmsghdr) char buffer[8192];
        for (;;) {
            pollfd fds[2] = {{socket->fd(), POLLIN, 0}, {wakeFd, POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return;
            }
            // Any event here ends the thread: the write in stopWatchingLocked, or POLLNVAL when
            // poll finds the descriptor closed.
            if (fds[1].revents != 0) {
                return;
            }
            // The read takes the pending error off the socket; otherwise poll would report it
            // again at once.
            if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) {
                // An overrun socket (ENOBUFS) still means something changed.
                char drop[64];
                (void)::recv(socket->fd(), drop, sizeof(drop), MSG_DONTWAIT);
                notifyChange();
                continue;
            }
            bool changed = false;
            // Reads until the socket is empty, so a burst of messages causes one notification.
            // Their content does not matter, because targets read the flags anew.
            while (::recv(socket->fd(), buffer, sizeof(buffer), MSG_DONTWAIT) > 0) {
                changed = true;
            }
            // errno comes from the read that ended the loop. ENOBUFS means messages were lost,
            // which counts as a change even when none was read.
            if (changed || errno == ENOBUFS) {
                notifyChange();
            }
        }
    });
    mWatcher = std::move(watcher);
}

void RoutingTableReachabilitySource::stopWatching() {
    std::lock_guard<std::mutex> guard(mWatchLock);
    stopWatchingLocked();
}

// The caller holds mWatchLock. Without a watcher this does nothing, so stopping twice does no
// harm.
void RoutingTableReachabilitySource::stopWatchingLocked() {
    if (!mWatcher) {
        return;
    }
    // An eventfd takes 8-byte values; a count above 0 makes it readable and wakes the poll.
    std::uint64_t one = 1;
    (void)!::write(mWatcher->wakeFd.get(), &one, sizeof(one));
    if (mWatcher->thread.joinable()) {
        // A listener can drop the last reference to its target, whose destructor removes the last
        // listener and so arrives here on the watcher thread. A thread cannot join itself, so it
        // is detached.
        if (mWatcher->thread.get_id() == std::this_thread::get_id()) {
            mWatcher->thread.detach();
        } else {
            mWatcher->thread.join();
        }
    }
    mWatcher.reset();
}

// ---------------------------------------------------------------------------------------------------------------
// Injected flags

InjectedReachabilitySource::InjectedReachabilitySource(ReachabilityFlags defaultFlags) : mDefault(defaultFlags) {}

// The lock is released before the listeners run, because they may read flags, which takes mLock
// again. They are told even when the value is the same; a target's deliver sorts that out.
void InjectedReachabilitySource::setFlags(ReachabilityFlags flags) {
    {
        std::lock_guard<std::mutex> guard(mLock);
        mDefault = flags;
    }
    notifyChange();
}

void InjectedReachabilitySource::setFlagsForHost(const std::string& hostName, ReachabilityFlags flags) {
    {
        std::lock_guard<std::mutex> guard(mLock);
        mHosts[hostName] = flags;
    }
    notifyChange();
}

// The key must be in network byte order, since targets look up the s_addr value of their address.
void InjectedReachabilitySource::setFlagsForAddress(std::uint32_t address, ReachabilityFlags flags) {
    {
        std::lock_guard<std::mutex> guard(mLock);
        mAddresses[address] = flags;
    }
    notifyChange();
}

void InjectedReachabilitySource::setUnreadable(bool unreadable) {
    {
        std::lock_guard<std::mutex> guard(mLock);
        mUnreadable = unreadable;
    }
    notifyChange();
}

// No notification follows, as this affects the creation of targets and not the flags of existing
// ones.
void InjectedReachabilitySource::setRefusesTargets(bool refuses) {
    std::lock_guard<std::mutex> guard(mLock);
    mRefusesTargets = refuses;
}

void InjectedReachabilitySource::setRefusesWatching(bool refuses) {
    std::lock_guard<std::mutex> guard(mLock);
    mRefusesWatching = refuses;
}

bool InjectedReachabilitySource::canCreateTarget(const std::string& hostName) {
    std::lock_guard<std::mutex> guard(mLock);
    return !mRefusesTargets && !hostName.empty();
}

bool InjectedReachabilitySource::canCreateTarget(std::uint32_t) {
    std::lock_guard<std::mutex> guard(mLock);
    return !mRefusesTargets;
}

std::optional<ReachabilityFlags> InjectedReachabilitySource::flagsForHost(const std::string& hostName) {
    std::lock_guard<std::mutex> guard(mLock);
    // Comes before the table and the default, so even a host with flags of its own cannot be read.
    if (mUnreadable) {
        return std::nullopt;
    }
    auto found = mHosts.find(hostName);
    // Names are compared exactly, including case; one without an entry gets the default flags.
    return found != mHosts.end() ? found->second : mDefault;
}

std::optional<ReachabilityFlags> InjectedReachabilitySource::flagsForAddress(std::uint32_t address) {
    std::lock_guard<std::mutex> guard(mLock);
    if (mUnreadable) {
        return std::nullopt;
    }
    auto found = mAddresses.find(address);
    return found != mAddresses.end() ? found->second : mDefault;
}

bool InjectedReachabilitySource::canWatch() {
    std::lock_guard<std::mutex> guard(mLock);
    return !mRefusesWatching;
}

} // namespace pf

// ---------------------------------------------------------------------------------------------------------------
// Targets

namespace pf {

ReachabilityTarget::ReachabilityTarget(std::shared_ptr<ReachabilitySource> source, bool isHost, std::string hostName,
                                       std::uint32_t address)
    : mSource(std::move(source)), mIsHost(isHost), mHostName(std::move(hostName)), mAddress(address) {}

// No lock is needed, as no owner is left. The listener holds a weak pointer, so a call already
// under way finds no target.
ReachabilityTarget::~ReachabilityTarget() {
    if (mListener) {
        mSource->removeChangeListener(*mListener);
    }
}

std::shared_ptr<ReachabilityTarget> ReachabilityTarget::createWithName(const std::string& hostName) {
    // The target keeps this source for life; a later setShared affects new targets alone.
    auto source = ReachabilitySource::shared();
    if (hostName.empty() || !source->canCreateTarget(hostName)) {
        return nullptr;
    }
    // Owned by a shared pointer from the start, which weak_from_this needs later on.
    return std::shared_ptr<ReachabilityTarget>(new ReachabilityTarget(source, true, hostName, 0));
}

std::shared_ptr<ReachabilityTarget> ReachabilityTarget::createWithAddress(const sockaddr_in& address) {
    if (address.sin_family != AF_INET) {
        return nullptr;
    }
    auto source = ReachabilitySource::shared();
    if (!source->canCreateTarget(address.sin_addr.s_addr)) {
        return nullptr;
    }
    return std::shared_ptr<ReachabilityTarget>(new ReachabilityTarget(source, false, {}, address.sin_addr.s_addr));
}

// When the flags cannot be read they are set to 0 and the result is false, which tells this apart
// from a true "unreachable".
bool ReachabilityTarget::getFlags(ReachabilityFlags& flags) const {
    auto read = mIsHost ? mSource->flagsForHost(mHostName) : mSource->flagsForAddress(mAddress);
    flags = read.value_or(0);
    return read.has_value();
}

bool ReachabilityTarget::setCallback(Callback callback) {
    // Clearing the callback is allowed even when the source cannot watch, so a target can be shut
    // down in any case.
    if (callback && !mSource->canWatch()) {
        return false;
    }
    std::unique_lock<std::mutex> lock(mLock);
    // Held by a shared pointer, so deliver can finish a call while another thread replaces the
    // callback.
    mCallback = callback ? std::make_shared<Callback>(std::move(callback)) : nullptr;
    updateListening(lock);
    return true;
}

bool ReachabilityTarget::scheduleWithRunLoop(const std::shared_ptr<RunLoop>& runLoop, const std::string& mode) {
    if (!runLoop || mode.empty() || !mSource->canWatch()) {
        return false;
    }
    std::unique_lock<std::mutex> lock(mLock);
    for (auto& schedule : mSchedules) {
        // Scheduling the same loop and mode again succeeds without a second entry, which would
        // post a second check for each change.
        if (schedule.first.lock() == runLoop && schedule.second == mode) {
            return true;
        }
    }
    mSchedules.emplace_back(runLoop, mode);
    updateListening(lock);
    return true;
}

bool ReachabilityTarget::unscheduleFromRunLoop(const std::shared_ptr<RunLoop>& runLoop, const std::string& mode) {
    std::unique_lock<std::mutex> lock(mLock);
    bool found = false;
    for (auto it = mSchedules.begin(); it != mSchedules.end();) {
        auto loop = it->first.lock();
        // Entries of ended run loops go as well; left in place, they would keep the target
        // listening for nobody.
        if (!loop || (loop == runLoop && it->second == mode)) {
            found = found || loop == runLoop;
            it = mSchedules.erase(it);
        } else {
            ++it;
        }
    }
    updateListening(lock);
    return found;
}

bool ReachabilityTarget::setDispatchQueue(std::shared_ptr<DispatchQueue> queue) {
    if (queue && !mSource->canWatch()) {
        return false;
    }
    std::unique_lock<std::mutex> lock(mLock);
    mQueue = std::move(queue);
    updateListening(lock);
    return true;
}

// Makes listening match the need: a callback plus at least one schedule or a queue. The caller
// holds `lock`, and holds it again on return, but it is open during calls to the source. Removing
// the last listener may wait for the watcher thread, which may be waiting for mLock in
// sourceChanged.
void ReachabilityTarget::updateListening(std::unique_lock<std::mutex>& lock) {
    bool wanted = mCallback && (!mSchedules.empty() || mQueue);
    if (wanted && !mListener) {
        // Changes are measured from the flags of the moment watching starts.
        ReachabilityFlags flags = 0;
        lock.unlock();
        getFlags(flags);
        // The source must not keep the target alive, or the destructor that removes this listener
        // would not run.
        std::weak_ptr<ReachabilityTarget> weak = weak_from_this();
        auto token = mSource->addChangeListener([weak] {
            if (auto target = weak.lock()) {
                target->sourceChanged();
            }
        });
        lock.lock();
        // The lock was open, so the state is tested again; keeping both tokens would leave one
        // listener that nobody removes.
        if (mListener) {
            // Another thread started listening meanwhile.
            lock.unlock();
            mSource->removeChangeListener(token);
            lock.lock();
        } else {
            mListener = token;
            mLastFlags = flags;
        }
    } else if (!wanted && mListener) {
        auto token = *mListener;
        // Cleared before the unlock, so another thread cannot remove the same token.
        mListener.reset();
        lock.unlock();
        mSource->removeChangeListener(token);
        lock.lock();
    }
}

// Runs on the thread that noticed the change and merely posts checks; the callback runs on the run
// loops or the queue. The checks hold weak pointers, so one still pending does nothing once the
// target is gone.
void ReachabilityTarget::sourceChanged() {
    std::weak_ptr<ReachabilityTarget> weak = weak_from_this();
    auto check = [weak] {
        if (auto target = weak.lock()) {
            target->deliver();
        }
    };
    // Loops and queue are collected as strong references, so they last through the calls below,
    // made without mLock.
    std::vector<std::pair<std::shared_ptr<RunLoop>, std::string>> loops;
    std::shared_ptr<DispatchQueue> queue;
    {
        std::lock_guard<std::mutex> guard(mLock);
        for (auto& schedule : mSchedules) {
            if (auto loop = schedule.first.lock()) {
                loops.emplace_back(std::move(loop), schedule.second);
            }
        }
        queue = mQueue;
    }
    for (auto& [loop, mode] : loops) {
        loop->perform(check, {mode});
    }
    if (queue) {
        queue->async(check);
    }
}

void ReachabilityTarget::deliver() {
    ReachabilityFlags flags = 0;
    // Read at delivery, so changes that cancel out before then are not reported. A failed read
    // counts as 0.
    getFlags(flags);
    std::shared_ptr<Callback> callback;
    {
        std::lock_guard<std::mutex> guard(mLock);
        // With several schedules, the first check to see the new flags stores them and the others
        // stop here. A check that arrives after listening ended stops here too.
        if (!mListener || flags == mLastFlags) {
            return;
        }
        mLastFlags = flags;
        callback = mCallback;
    }
    // Called without the lock, so the callback may reschedule the target or replace itself.
    if (callback) {
        (*callback)(*this, flags);
    }
}

} // namespace pf
