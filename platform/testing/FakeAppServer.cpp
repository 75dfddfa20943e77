#include "platform/testing/FakeAppServer.h"

#include "platform/base/Clock.h"
#include "platform/foundation/Array.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Number.h"
#include "platform/foundation/PlatformJson.h"
#include "platform/foundation/String.h"
#include "platform/testing/StartedThread.h"

#include <arpa/inet.h>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <linux/sockios.h>
#include <sys/resource.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace pf {

namespace {

std::uint32_t readLe32(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
    return value;
}

void appendLe32(std::string& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

// The body contains the pattern: every field of a pattern object is present in the value with a value it contains
// in turn; anything else compares equal.
bool contains(const Id& value, const Id& pattern) {
    if (!value) return false;
    if (auto fields = std::dynamic_pointer_cast<Dictionary>(pattern)) {
        auto object = std::dynamic_pointer_cast<Dictionary>(value);
        if (!object) return false;
        bool all = true;
        fields->enumerateKeysAndObjects([&](const Id& key, const Id& expected, bool& stop) {
            if (!contains(object->objectForKey(key), expected)) {
                all = false;
                stop = true;
            }
        });
        return all;
    }
    return pattern->isEqual(*value);
}

// The seed's text with its placeholders filled: escaped inside JSON strings, as is elsewhere.
bool fillPlaceholders(const std::string& text, const std::map<std::string, std::string>& substitutions,
                      std::string& out, std::string& error) {
    out.clear();
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '$' && i + 1 < text.size() && text[i + 1] == '{') {
            std::size_t end = i + 2;
            while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_'))
                ++end;
            if (end == text.size() || text[end] != '}') {
                error = "an unclosed placeholder at byte " + std::to_string(i);
                return false;
            }
            const std::string name = text.substr(i + 2, end - i - 2);
            auto found = substitutions.find(name);
            if (found == substitutions.end()) {
                error = "no value for the placeholder ${" + name + "}";
                return false;
            }
            if (!inString) {
                out += found->second;
            } else {
                for (const char v : found->second) {
                    const auto u = static_cast<unsigned char>(v);
                    if (v == '"' || v == '\\') {
                        out += '\\';
                        out += v;
                    } else if (u < 0x20) {
                        static const char* hex = "0123456789abcdef";
                        out += "\\u00";
                        out += hex[u >> 4];
                        out += hex[u & 15];
                    } else {
                        out += v;
                    }
                }
            }
            i = end;
            continue;
        }
        out += c;
        if (inString && c == '\\' && i + 1 < text.size()) {
            out += text[++i];
        } else if (c == '"') {
            inString = !inString;
        }
    }
    return true;
}

// A command or request id: a whole number within 32 bits.
bool readUint32(const Id& value, std::uint32_t& out) {
    auto number = std::dynamic_pointer_cast<Number>(value);
    if (!number) return false;
    const double d = number->doubleValue();
    if (d < 0 || d > 4294967295.0 || d != static_cast<double>(static_cast<std::uint32_t>(d))) return false;
    out = static_cast<std::uint32_t>(d);
    return true;
}

// The bytes a string holds beyond what an empty one does.
std::size_t heldBytes(const std::string& bytes) { return bytes.capacity() - std::string().capacity(); }

std::string seconds(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3g s", value);
    return text;
}

std::optional<std::string> compact(const Id& value) {
    return PlatformJson::stringWithJSONObject(value, PlatformJson::kWritingFragmentsAllowed |
                                                         PlatformJson::kWritingWithoutEscapingSlashes);
}

} // namespace

std::string FakeAppServer::frame(std::uint32_t command, std::uint32_t rid, const std::string& body) {
    std::string out;
    appendLe32(out, static_cast<std::uint32_t>(12 + body.size()));
    appendLe32(out, command);
    appendLe32(out, rid);
    out += body;
    return out;
}

FakeAppServer::FakeAppServer() : FakeAppServer(0) {}

FakeAppServer::FakeAppServer(std::uint16_t preferredPort) {
    mWakeFd.reset(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
    // The listener shares its port (SO_REUSEPORT), so a port is taken only when nobody else holds it at all.
    if (preferredPort != 0 && portIsFree(preferredPort)) mPort = preferredPort;
    if (!openListener() && mPort != 0) {
        mPort = 0;
        openListener();
    }
    mThread = startedThread([this] { serve(); });
}

bool FakeAppServer::portIsFree(std::uint16_t port) {
    UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd) return false;
    const int one = 1;
    ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return ::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
}

FakeAppServer::~FakeAppServer() {
    {
        std::lock_guard<std::mutex> guard(mMutex);
        mStopping = true;
    }
    wake();
    mThread.join();
    for (auto& [fd, connection] : mConnections)
        ::close(fd);
}

// Every socket on the server's port shares it (SO_REUSEPORT): the listener and the socket that holds the port
// while connections are refused hand it over to each other without a moment in which it is free, since
// another test's server, binding port 0 at the same time, could otherwise be given it.
bool FakeAppServer::openListener() {
    UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!fd) return false;
    const int one = 1;
    ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEPORT, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(mPort);
    if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd.get(), 128) != 0)
        return false;
    socklen_t length = sizeof address;
    ::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&address), &length);
    mPort = ntohs(address.sin_port);
    mListener = std::move(fd);
    return true;
}

// While refusing, the port stays bound by a socket that does not listen: connections to it are refused, and no
// other listener (another test's server running at the same time) can take the port over.
void FakeAppServer::reservePort() {
    UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd) return;
    const int one = 1;
    ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEPORT, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(mPort);
    if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return;
    mReserved = std::move(fd);
}

void FakeAppServer::wake() {
    const std::uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(mWakeFd.get(), &one, sizeof one);
}

void FakeAppServer::serve() {
    while (true) {
        std::vector<pollfd> fds;
        std::vector<int> backlog;
        long long pausedFor = -1;
        long long deadlineIn = -1;
        {
            std::lock_guard<std::mutex> guard(mMutex);
            if (mStopping) return;
            fds.push_back({mWakeFd.get(), POLLIN, 0});
            // While accepting fails for want of descriptors the listener waits: its connections stay queued.
            pausedFor = mAcceptPausedUntil ? std::chrono::duration_cast<std::chrono::milliseconds>(
                                                 *mAcceptPausedUntil - std::chrono::steady_clock::now())
                                                 .count()
                                           : -1;
            if (pausedFor <= 0 && mAcceptPausedUntil) {
                mAcceptPausedUntil.reset();
                ++mListenerCounts.rests;
            }
            // Bounded, the frames past their deadline go; at the bound with no connection idle, new ones wait queued.
            bool full = false;
            // The clock is read only while a frame is under way: an idle server, or one out of descriptors, makes
            // no call it does not need.
            if (mBounds && std::any_of(mConnections.begin(), mConnections.end(),
                                       [](const auto& entry) { return unfinishedLocked(entry.second); })) {
                const auto clock = Clock::shared();
                const double now = clock->monotonicNow();
                if (auto next = closeLateLocked(now); next && !clock->isVirtual())
                    deadlineIn = std::max(1LL, static_cast<long long>(std::ceil((*next - now) * 1000)));
            }
            if (mBounds) full = mConnections.size() >= connectionBoundLocked() && roomMakerLocked() < 0;
            if (mListener && pausedFor <= 0 && !full) fds.push_back({mListener.get(), POLLIN, 0});
            for (int fd : mOrder) {
                const bool unsent = !mConnections.at(fd).output.empty();
                const bool waiting = mBacklog.count(fd) != 0; // has frames to take before it is read again
                fds.push_back({fd, static_cast<short>((waiting ? 0 : POLLIN) | (unsent ? POLLOUT : 0)), 0});
            }
            backlog.assign(mBacklog.begin(), mBacklog.end());
        }
        logPending();
        long long timeout = !backlog.empty() ? 0 : pausedFor > 0 ? pausedFor + 1 : -1;
        if (deadlineIn >= 0 && (timeout < 0 || deadlineIn < timeout)) timeout = deadlineIn;
        if (::poll(fds.data(), fds.size(), static_cast<int>(timeout)) < 0 && errno != EINTR) return;
        for (const pollfd& p : fds) {
            if (p.revents == 0) continue;
            if (p.revents & POLLOUT) {
                std::lock_guard<std::mutex> guard(mMutex);
                if (mConnections.count(p.fd)) flushLocked(p.fd);
                if (p.revents == POLLOUT) continue;
            }
            if (p.fd == mWakeFd.get()) {
                std::uint64_t value;
                [[maybe_unused]] ssize_t n = ::read(mWakeFd.get(), &value, sizeof value);
                continue;
            }
            std::unique_lock<std::mutex> lock(mMutex);
            if (p.fd == mListener.get()) {
                // The connections queued are taken in a few at a time, so that a burst of them does not fill the
                // listen queue (past it a client's connection waits a second to be tried again).
                constexpr int kAcceptsPerTurn = 64;
                for (int taken = 0; taken < kAcceptsPerTurn; ++taken) {
                    // Past the bound a connection makes room for one known to wait (the poll said so for the first
                    // only); with none to close, the new one waits queued.
                    if (mBounds && mConnections.size() >= connectionBoundLocked() && (taken > 0 || !makeRoomLocked()))
                        break;
                    ++mListenerCounts.acceptAttempts;
                    const int client = ::accept4(mListener.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
                    if (client < 0) {
                        acceptFailedLocked(errno);
                        break;
                    }
                    if (mAcceptFailing) {
                        mAcceptFailing = false;
                        if (mBounds) mPendingLines.push_back("accepting connections works again");
                    }
                    ++mAccepted;
                    if (mCloseOnAccept) {
                        ::close(client);
                    } else {
                        const int one = 1;
                        ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                        mConnections[client] = Connection{client, mAccepted, {}, {}, Clock::monotonicTime(), 0};
                        mOrder.push_back(client);
                    }
                    mChanged.notify_all();
                }
                continue;
            }
            lock.unlock();
            handleReadable(p.fd);
        }
        for (int fd : backlog)
            handleReadable(fd, false);
        logPending();
    }
}

void FakeAppServer::acceptFailedLocked(int error) {
    // Out of descriptors or memory: the connection stays queued, and the listener is left alone for a while so
    // that the loop does not spin on it (other errors concern the one connection that is gone).
    if (error != EMFILE && error != ENFILE && error != ENOBUFS && error != ENOMEM) return;
    mAcceptPausedUntil = std::chrono::steady_clock::now() + kAcceptPause;
    if (!mAcceptFailing && mBounds)
        mPendingLines.push_back(std::string("accepting connections fails (") + std::strerror(error) +
                                "): new connections wait until descriptors are free");
    mAcceptFailing = true;
}

void FakeAppServer::handleReadable(int fd, bool read) {
    char buffer[65536];
    std::unique_lock<std::mutex> lock(mMutex);
    auto found = mConnections.find(fd);
    if (found == mConnections.end()) return;
    mBacklog.erase(fd);
    if (read) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) {
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
            closeConnectionLocked(fd);
            mChanged.notify_all();
            return;
        }
        Connection& connection = found->second;
        if (connection.input.empty()) connection.frameStart = Clock::monotonicTime();
        const std::size_t held = heldBytes(connection.input);
        connection.input.append(buffer, static_cast<std::size_t>(n));
        mUnfinishedBytes += heldBytes(connection.input) - held;
        if (mBounds) boundUnfinishedLocked();
    }
    // Bounded serving takes one frame of a connection in each turn of the loop, so that one that sends many waits
    // for its own replies, not the others; it is read again once what it sent is answered.
    constexpr int kFramesPerTurn = 1;
    for (int taken = 0;; ++taken) {
        auto it = mConnections.find(fd);
        if (it == mConnections.end()) return;
        Connection& connection = it->second;
        if (connection.input.size() < 12) return;
        if (mBounds && taken == kFramesPerTurn) {
            mBacklog.insert(fd);
            return;
        }
        const std::uint32_t length = readLe32(connection.input, 0);
        if (length < 12 || (mBounds && length > mBounds->frameLength)) {
            // The client broke the framing (nothing after this can be read) or claims more than is taken.
            if (mBounds)
                mPendingLines.push_back("connection " + std::to_string(connection.index) + " closed: a frame of " +
                                        std::to_string(length) + " bytes (frames are 12 to " +
                                        std::to_string(mBounds->frameLength) + ")");
            closeConnectionLocked(fd);
            mChanged.notify_all();
            return;
        }
        if (connection.input.size() < length) return;
        Frame frame;
        frame.length = length;
        frame.command = readLe32(connection.input, 4);
        frame.rid = readLe32(connection.input, 8);
        frame.body = connection.input.substr(12, length - 12);
        frame.time = Clock::currentTime();
        frame.connection = connection.index;
        const std::size_t held = heldBytes(connection.input);
        connection.input.erase(0, length);
        // What a large frame took is given back once the bytes left are far fewer.
        if (connection.input.capacity() > 65536 && connection.input.capacity() > 2 * connection.input.size())
            connection.input.shrink_to_fit();
        mUnfinishedBytes -= held - heldBytes(connection.input);
        connection.lastWhole = connection.frameStart = Clock::monotonicTime();
        // The frame is recorded once its reply is sent or held: a test that has seen the frame can release what
        // it holds without missing that reply.
        auto record = [&] {
            if (!mBounds) mFrames.push_back(frame);
            mChanged.notify_all();
        };

        std::optional<std::string> reply;
        std::shared_ptr<const SeedRule> rule;
        if (auto queued = mQueuedReplies.find(frame.command);
            queued != mQueuedReplies.end() && !queued->second.empty()) {
            reply = queued->second.front();
            queued->second.erase(queued->second.begin());
        } else if (auto standing = mReplies.find(frame.command); standing != mReplies.end()) {
            reply = standing->second;
        } else if ((rule = seedRuleFor(frame))) {
            reply = rule->reply;
        } else if (mResponder) {
            auto responder = mResponder;
            lock.unlock();
            reply = responder(frame);
            lock.lock();
            if (mConnections.find(fd) == mConnections.end()) {
                record();
                return;
            }
        }
        if (reply && mReplyFilter) {
            auto filter = mReplyFilter;
            lock.unlock();
            reply = filter(frame, std::move(*reply));
            lock.lock();
            if (mConnections.find(fd) == mConnections.end()) {
                record();
                return;
            }
        }
        if (!reply && !rule) {
            if (mBounds)
                mPendingLines.push_back("unanswered frame: command " + std::to_string(frame.command) + ", " +
                                        std::to_string(frame.length) + " bytes: " + printable(frame.body));
            else
                mUnseeded.push_back(frame);
            record();
            continue;
        }
        // A seed rule takes its frame even without a reply; its pushes follow the reply.
        std::string bytes = reply ? FakeAppServer::frame(frame.command, frame.rid, *reply) : std::string();
        if (rule) {
            for (const SeedPush& push : rule->pushes)
                bytes += FakeAppServer::frame(push.command, push.rid, push.body);
        }
        if (bytes.empty()) {
            record();
            continue;
        }
        if (mHold)
            mHeld.push_back({fd, bytes});
        else if (mBounds)
            queueLocked(fd, bytes);
        else
            sendAll(fd, bytes);
        record();
    }
}

void FakeAppServer::queueLocked(int fd, const std::string& bytes) {
    auto found = mConnections.find(fd);
    if (found == mConnections.end()) return;
    found->second.output += bytes;
    flushLocked(fd);
    found = mConnections.find(fd);
    if (found == mConnections.end()) return;
    const std::size_t unsent = found->second.output.size();
    if (unsent > mBounds->unsentBytes) {
        mPendingLines.push_back("connection " + std::to_string(found->second.index) + " closed: it left " +
                                std::to_string(unsent) + " bytes of replies unread (the bound is " +
                                std::to_string(mBounds->unsentBytes) + ")");
        closeConnectionLocked(fd);
        mChanged.notify_all();
    }
    if (unsent > 0) wake(); // the loop waits for the socket to take more, or logs the closing

}

void FakeAppServer::flushLocked(int fd) {
    Connection& connection = mConnections.at(fd);
    std::size_t sent = 0;
    while (sent < connection.output.size()) {
        const ssize_t n = ::send(fd, connection.output.data() + sent, connection.output.size() - sent,
                                 MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN) {
            break;
        } else {
            // The peer is gone: its replies with it (its reading side ends the connection).
            connection.output.clear();
            sent = 0;
            break;
        }
    }
    connection.output.erase(0, sent);
    if (connection.output.empty()) connection.output.shrink_to_fit();
}

void FakeAppServer::logPending() {
    std::vector<std::string> lines;
    LogLine log;
    {
        std::lock_guard<std::mutex> guard(mMutex);
        lines.swap(mPendingLines);
        log = mLog;
    }
    for (const std::string& line : lines)
        if (log) log(line);
}

void FakeAppServer::serveBounded(Bounds bounds, LogLine log) {
    std::lock_guard<std::mutex> guard(mMutex);
    mBounds = bounds;
    mLog = std::move(log);
    mFrames.clear();
    mUnseeded.clear();
}

std::string FakeAppServer::printable(const std::string& bytes, std::size_t limit) {
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < bytes.size() && i < limit; ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x20 || c >= 0x7f || c == '\\') {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    if (bytes.size() > limit) out += "... (" + std::to_string(bytes.size()) + " bytes)";
    return out;
}

void FakeAppServer::sendAll(int fd, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            pollfd p{fd, POLLOUT, 0};
            ::poll(&p, 1, 1000);
            continue;
        }
        return;
    }
}

void FakeAppServer::closeConnectionLocked(int fd) {
    auto it = mConnections.find(fd);
    if (it == mConnections.end()) return;
    mUnfinishedBytes -= heldBytes(it->second.input);
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
    mConnections.erase(it);
    mBacklog.erase(fd);
    std::erase(mOrder, fd);
    std::erase_if(mHeld, [fd](const Held& held) { return held.fd == fd; });
}

bool FakeAppServer::unfinishedLocked(const Connection& connection) {
    const std::string& input = connection.input;
    return !input.empty() && (input.size() < 12 || input.size() < readLe32(input, 0));
}

std::size_t FakeAppServer::connectionBoundLocked() const {
    // However few descriptors there are, a few connections are served.
    constexpr std::size_t kFewest = 8;
    std::size_t bound = mBounds->connections;
    rlimit files{};
    if (mBounds->reservedDescriptors > 0 && ::getrlimit(RLIMIT_NOFILE, &files) == 0 &&
        files.rlim_cur != RLIM_INFINITY) {
        const auto limit = static_cast<std::size_t>(files.rlim_cur);
        bound = std::min(bound, limit > mBounds->reservedDescriptors + kFewest ? limit - mBounds->reservedDescriptors
                                                                                : kFewest);
    }
    return bound;
}

std::size_t FakeAppServer::connectionBound() const {
    std::lock_guard<std::mutex> guard(mMutex);
    return mBounds ? connectionBoundLocked() : 0;
}

std::optional<double> FakeAppServer::closeLateLocked(double now) {
    std::optional<double> next;
    std::vector<int> late;
    for (const auto& [fd, connection] : mConnections) {
        if (!unfinishedLocked(connection)) continue;
        const double due = connection.frameStart + mBounds->frameSeconds;
        if (due <= now)
            late.push_back(fd);
        else if (!next || due < *next)
            next = due;
    }
    for (int fd : late) {
        const Connection& connection = mConnections.at(fd);
        const std::string claimed =
            connection.input.size() < 12 ? std::string("a header") : std::to_string(readLe32(connection.input, 0));
        mPendingLines.push_back("connection " + std::to_string(connection.index) + " closed: no whole frame " +
                                seconds(mBounds->frameSeconds) + " after its first byte (" +
                                std::to_string(connection.input.size()) + " bytes of " + claimed + " came)");
        closeConnectionLocked(fd);
    }
    if (!late.empty()) mChanged.notify_all();
    return next;
}

int FakeAppServer::roomMakerLocked(bool* idle) const {
    int idlest = -1, slowest = -1;
    for (int fd : mOrder) {
        const Connection& connection = mConnections.at(fd);
        if (!connection.output.empty() || mBacklog.count(fd) ||
            std::any_of(mHeld.begin(), mHeld.end(), [fd](const Held& held) { return held.fd == fd; }))
            continue;
        if (connection.input.empty()) {
            if (idlest < 0 || connection.lastWhole < mConnections.at(idlest).lastWhole) idlest = fd;
        } else if (unfinishedLocked(connection)) {
            if (slowest < 0 || connection.frameStart < mConnections.at(slowest).frameStart) slowest = fd;
        }
    }
    if (idle) *idle = idlest >= 0;
    return idlest >= 0 ? idlest : slowest;
}

bool FakeAppServer::makeRoomLocked() {
    bool idle = false;
    const int fd = roomMakerLocked(&idle);
    if (fd < 0) return false;
    const Connection& connection = mConnections.at(fd);
    const double held = Clock::monotonicTime() - (idle ? connection.lastWhole : connection.frameStart);
    mPendingLines.push_back("connection " + std::to_string(connection.index) + " closed: " +
                            (idle ? "idle the longest (" : "its frame under way began the longest ago (") +
                            seconds(held) + ") when a new one came past the bound of " +
                            std::to_string(connectionBoundLocked()) + " connections");
    closeConnectionLocked(fd);
    mChanged.notify_all();
    return true;
}

void FakeAppServer::boundUnfinishedLocked() {
    while (mUnfinishedBytes > mBounds->unfinishedBytes) {
        int largest = -1;
        for (const auto& [fd, connection] : mConnections)
            if (largest < 0 || connection.input.capacity() > mConnections.at(largest).input.capacity()) largest = fd;
        if (largest < 0) return;
        const Connection& connection = mConnections.at(largest);
        mPendingLines.push_back("connection " + std::to_string(connection.index) + " closed: it held " +
                                std::to_string(connection.input.size()) +
                                " bytes of frames under way when all connections' passed " +
                                std::to_string(mBounds->unfinishedBytes));
        closeConnectionLocked(largest);
        mChanged.notify_all();
    }
}

void FakeAppServer::lookAtTheClock() { wake(); }

void FakeAppServer::setReply(std::uint32_t command, std::string body) {
    std::lock_guard<std::mutex> guard(mMutex);
    mReplies[command] = std::move(body);
}

void FakeAppServer::queueReply(std::uint32_t command, std::string body) {
    std::lock_guard<std::mutex> guard(mMutex);
    mQueuedReplies[command].push_back(std::move(body));
}

void FakeAppServer::removeReply(std::uint32_t command) {
    std::lock_guard<std::mutex> guard(mMutex);
    mReplies.erase(command);
    mQueuedReplies.erase(command);
}

std::shared_ptr<const FakeAppServer::SeedRule> FakeAppServer::seedRuleFor(const Frame& frame) const {
    Id body;
    bool parsed = false;
    for (const auto& rule : mSeed) {
        if (rule->command != frame.command) continue;
        if (!rule->match) return rule;
        if (!parsed) {
            body = PlatformJson::JSONObjectWithData(frame.body);
            parsed = true;
        }
        if (contains(body, rule->match)) return rule;
    }
    return nullptr;
}

bool FakeAppServer::loadSeed(const std::string& path, const std::map<std::string, std::string>& substitutions,
                             std::string* error) {
    auto data = FileUtil::readFile(path);
    if (!data) {
        if (error) *error = path + ": cannot be read";
        return false;
    }
    return loadSeedText(*data, substitutions, error, path);
}

bool FakeAppServer::loadSeedText(const std::string& seed, const std::map<std::string, std::string>& substitutions,
                                 std::string* error, const std::string& name) {
    auto fail = [&](const std::string& why) {
        if (error) *error = name + ": " + why;
        return false;
    };
    std::string text;
    std::string why;
    if (!fillPlaceholders(seed, substitutions, text, why)) return fail(why);
    std::shared_ptr<Error> jsonError;
    auto root = std::dynamic_pointer_cast<Dictionary>(PlatformJson::JSONObjectWithData(text, 0, &jsonError));
    if (!root) return fail(jsonError ? "not a JSON object: " + jsonError->localizedDescription() : "not a JSON object");
    auto list = root->arrayForKey("rules");
    if (!list) return fail("no \"rules\" array");
    std::vector<std::shared_ptr<const SeedRule>> rules;
    for (std::size_t i = 0; i < list->count(); ++i) {
        const std::string where = "rule " + std::to_string(i) + ": ";
        auto entry = std::dynamic_pointer_cast<Dictionary>(list->objectAtIndex(i));
        if (!entry) return fail(where + "not an object");
        auto rule = std::make_shared<SeedRule>();
        if (!readUint32(entry->objectForKey("command"), rule->command)) return fail(where + "no command number");
        if (auto match = entry->objectForKey("match")) {
            if (!std::dynamic_pointer_cast<Dictionary>(match)) return fail(where + "\"match\" is not an object");
            rule->match = match;
        }
        if (auto reply = entry->objectForKey("reply")) rule->reply = compact(reply);
        if (auto pushes = entry->objectForKey("pushes")) {
            auto array = std::dynamic_pointer_cast<Array>(pushes);
            if (!array) return fail(where + "\"pushes\" is not an array");
            for (std::size_t j = 0; j < array->count(); ++j) {
                auto item = std::dynamic_pointer_cast<Dictionary>(array->objectAtIndex(j));
                SeedPush push;
                if (!item || !readUint32(item->objectForKey("command"), push.command))
                    return fail(where + "push " + std::to_string(j) + " has no command number");
                if (auto rid = item->objectForKey("rid"); rid && !readUint32(rid, push.rid))
                    return fail(where + "push " + std::to_string(j) + " has a bad rid");
                if (auto body = item->objectForKey("body")) push.body = compact(body).value_or("");
                rule->pushes.push_back(std::move(push));
            }
        }
        rules.push_back(std::move(rule));
    }
    std::lock_guard<std::mutex> guard(mMutex);
    mSeed = std::move(rules);
    return true;
}

std::vector<FakeAppServer::Frame> FakeAppServer::unseededFrames() const {
    std::lock_guard<std::mutex> guard(mMutex);
    return mUnseeded;
}

void FakeAppServer::setResponder(Responder responder) {
    std::lock_guard<std::mutex> guard(mMutex);
    mResponder = std::move(responder);
}

void FakeAppServer::setReplyFilter(ReplyFilter filter) {
    std::lock_guard<std::mutex> guard(mMutex);
    mReplyFilter = std::move(filter);
}

void FakeAppServer::setHoldReplies(bool hold) {
    std::lock_guard<std::mutex> guard(mMutex);
    mHold = hold;
}

void FakeAppServer::releaseHeldReplies() {
    std::lock_guard<std::mutex> guard(mMutex);
    std::vector<Held> pending;
    pending.swap(mHeld);
    for (const Held& held : pending) {
        if (mBounds)
            queueLocked(held.fd, held.bytes);
        else
            sendAll(held.fd, held.bytes);
    }
}

bool FakeAppServer::push(std::uint32_t command, std::uint32_t rid, const std::string& body) {
    return sendRaw(frame(command, rid, body));
}

bool FakeAppServer::sendRaw(const std::string& bytes) {
    std::lock_guard<std::mutex> guard(mMutex);
    if (mOrder.empty()) return false;
    if (mBounds)
        queueLocked(mOrder.back(), bytes);
    else
        sendAll(mOrder.back(), bytes);
    return true;
}

void FakeAppServer::closeConnections() {
    {
        std::lock_guard<std::mutex> guard(mMutex);
        while (!mOrder.empty())
            closeConnectionLocked(mOrder.front());
        mChanged.notify_all();
    }
    wake();
}

void FakeAppServer::setRefuseConnections(bool refuse) {
    {
        std::lock_guard<std::mutex> guard(mMutex);
        if (refuse == mRefusing) return;
        mRefusing = refuse;
        // The new holder of the port binds it before the old one lets go.
        if (refuse) {
            reservePort();
            // Linux keeps a listener that another thread polls accepting until the poll returns; shutting it down
            // first makes the refusal hold at once.
            ::shutdown(mListener.get(), SHUT_RDWR);
            mListener.reset();
        } else {
            openListener();
            mReserved.reset();
        }
    }
    wake();
}

void FakeAppServer::setCloseOnAccept(bool close) {
    std::lock_guard<std::mutex> guard(mMutex);
    mCloseOnAccept = close;
}

FakeAppServer::ListenerCounts FakeAppServer::listenerCounts() const {
    std::lock_guard<std::mutex> guard(mMutex);
    return mListenerCounts;
}

int FakeAppServer::acceptedCount() const {
    std::lock_guard<std::mutex> guard(mMutex);
    return mAccepted;
}

int FakeAppServer::openConnectionCount() const {
    std::lock_guard<std::mutex> guard(mMutex);
    return static_cast<int>(mConnections.size());
}

std::size_t FakeAppServer::unacknowledgedBytes() const {
    std::lock_guard<std::mutex> guard(mMutex);
    std::size_t total = 0;
    for (int fd : mOrder) {
        int queued = 0;
        if (::ioctl(fd, SIOCOUTQ, &queued) == 0 && queued > 0) total += static_cast<std::size_t>(queued);
        total += mConnections.at(fd).output.size();
    }
    return total;
}

std::vector<FakeAppServer::Frame> FakeAppServer::frames() const {
    std::lock_guard<std::mutex> guard(mMutex);
    return mFrames;
}

std::vector<FakeAppServer::Frame> FakeAppServer::frames(std::uint32_t command) const {
    std::lock_guard<std::mutex> guard(mMutex);
    std::vector<Frame> out;
    for (const Frame& f : mFrames)
        if (f.command == command) out.push_back(f);
    return out;
}

std::size_t FakeAppServer::frameCount() const {
    std::lock_guard<std::mutex> guard(mMutex);
    return mFrames.size();
}

void FakeAppServer::clearFrames() {
    std::lock_guard<std::mutex> guard(mMutex);
    mFrames.clear();
    mUnseeded.clear();
}

void FakeAppServer::clearFrames(std::uint32_t command) {
    std::lock_guard<std::mutex> guard(mMutex);
    std::erase_if(mFrames, [command](const Frame& frame) { return frame.command == command; });
    std::erase_if(mUnseeded, [command](const Frame& frame) { return frame.command == command; });
}

bool FakeAppServer::waitForFrameCount(std::size_t count, double realSeconds) const {
    std::unique_lock<std::mutex> lock(mMutex);
    return mChanged.wait_for(lock, std::chrono::duration<double>(realSeconds), [&] { return mFrames.size() >= count; });
}

bool FakeAppServer::waitFor(const std::function<bool()>& condition, double realSeconds) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(realSeconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::unique_lock<std::mutex> lock(mMutex);
        mChanged.wait_for(lock, std::chrono::milliseconds(5));
    }
    return true;
}

} // namespace pf
