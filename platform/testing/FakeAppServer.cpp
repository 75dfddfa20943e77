#include "platform/testing/FakeAppServer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace pf {

// The app servers' own wait gives its condition the same safety limit as every other wait of the tests when nothing
// says how long the program may run (FakeAppServer::waitFor gives it what is left of the program's limit).
static_assert(AppServerBase::kWaitLimit == kRealTimeSafetyLimit);

std::string FakeAppServer::frame(std::uint32_t command, std::uint32_t rid, const std::string& body) {
    return AppFrame::encode(command, rid, body);
}

FakeAppServer::FakeAppServer() : FakeAppServer(0) {}

FakeAppServer::FakeAppServer(std::uint16_t preferredPort) {
    // The listener shares its port (SO_REUSEPORT), so a port is taken only when nobody else holds it at all.
    if (preferredPort != 0 && portIsFree(preferredPort)) mPort = preferredPort;
    if (!openListener() && mPort != 0) {
        mPort = 0;
        openListener();
    }
    startServing();
}

bool FakeAppServer::portIsFree(std::uint16_t port) { return static_cast<bool>(loopbackSocket(port, false)); }

FakeAppServer::~FakeAppServer() {
    stopServing();
    for (auto& [fd, connection] : mConnections)
        ::close(fd);
}

// Every socket on the server's port shares it (SO_REUSEPORT): the listener and the socket that holds the port
// while connections are refused hand it over to each other without a moment in which it is free, since
// another test's server, binding port 0 at the same time, could otherwise be given it.
bool FakeAppServer::openListener() {
    UniqueFd fd = loopbackSocket(mPort, true, SOCK_NONBLOCK);
    if (!fd || ::listen(fd.get(), 128) != 0) return false;
    mPort = portOf(fd);
    mListener = std::move(fd);
    return true;
}

// While refusing, the port stays bound by a socket that does not listen: connections to it are refused, and no
// other listener (another test's server running at the same time) can take the port over.
void FakeAppServer::reservePort() {
    if (UniqueFd fd = loopbackSocket(mPort, true)) mReserved = std::move(fd);
}

void FakeAppServer::serve() {
    while (true) {
        std::vector<pollfd> fds;
        {
            std::lock_guard<std::mutex> guard(mMutex);
            if (mStopping) return;
            fds.push_back({mWakeFd.get(), POLLIN, 0});
            if (mListener) fds.push_back({mListener.get(), POLLIN, 0});
            for (int fd : mOrder)
                fds.push_back({fd, POLLIN, 0});
        }
        if (::poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) return;
        for (const pollfd& p : fds) {
            if (p.revents == 0) continue;
            if (p.fd == mWakeFd.get()) {
                takeWake();
                continue;
            }
            std::unique_lock<std::mutex> lock(mMutex);
            if (p.fd == mListener.get()) {
                const int client = ::accept4(mListener.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
                if (client < 0) continue;
                ++mAccepted;
                if (mCloseOnAccept) {
                    ::close(client);
                } else {
                    const int one = 1;
                    ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                    mConnections[client] = Connection{client, mAccepted, {}};
                    mOrder.push_back(client);
                }
                mChanged.notify_all();
                continue;
            }
            lock.unlock();
            handleReadable(p.fd);
        }
    }
}

void FakeAppServer::handleReadable(int fd) {
    char buffer[65536];
    std::unique_lock<std::mutex> lock(mMutex);
    auto found = mConnections.find(fd);
    if (found == mConnections.end()) return;
    const std::size_t n = receiveLocked(fd, buffer, sizeof buffer);
    if (n == 0) return;
    found->second.input.append(buffer, n);
    while (true) {
        auto it = mConnections.find(fd);
        if (it == mConnections.end()) return;
        Connection& connection = it->second;
        if (connection.input.size() < 12) return;
        const std::uint32_t length = AppFrame::field(connection.input, 0);
        if (length < 12) {
            // The client broke the framing: nothing after this can be read.
            closeConnectionLocked(fd);
            mChanged.notify_all();
            return;
        }
        if (connection.input.size() < length) return;
        const Frame frame = Frame::decode(connection.input, connection.index);
        connection.input.erase(0, length);
        // The frame is recorded once its reply is sent or held: a test that has seen the frame can release what
        // it holds without missing that reply.
        auto record = [&] {
            mFrames.push_back(frame);
            mChanged.notify_all();
        };

        std::optional<std::string> reply;
        std::shared_ptr<const SeedRules::Rule> rule;
        if (auto queued = mQueuedReplies.find(frame.command);
            queued != mQueuedReplies.end() && !queued->second.empty()) {
            reply = queued->second.front();
            queued->second.erase(queued->second.begin());
        } else if (auto standing = mReplies.find(frame.command); standing != mReplies.end()) {
            reply = standing->second;
        }
        if (!answerLocked(frame, lock, [&] { return mConnections.count(fd) != 0; }, reply, rule)) {
            record();
            return;
        }
        if (!reply && !rule) {
            mUnseeded.push_back(frame);
            record();
            continue;
        }
        // A seed rule takes its frame even without a reply; its pushes follow the reply.
        const std::string bytes = rule ? rule->answer(frame, reply) : Frame::encode(frame.command, frame.rid, *reply);
        if (bytes.empty()) {
            record();
            continue;
        }
        if (mHold)
            mHeld.push_back({fd, bytes});
        else
            sendAll(fd, bytes);
        record();
    }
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
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
    mConnections.erase(it);
    std::erase(mOrder, fd);
    std::erase_if(mHeld, [fd](const Held& held) { return held.fd == fd; });
}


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

void FakeAppServer::setHoldReplies(bool hold) {
    std::lock_guard<std::mutex> guard(mMutex);
    mHold = hold;
}

void FakeAppServer::releaseHeldReplies() {
    std::lock_guard<std::mutex> guard(mMutex);
    std::vector<Held> pending;
    pending.swap(mHeld);
    for (const Held& held : pending)
        sendAll(held.fd, held.bytes);
}

bool FakeAppServer::push(std::uint32_t command, std::uint32_t rid, const std::string& body) {
    return sendRaw(frame(command, rid, body));
}

bool FakeAppServer::sendRaw(const std::string& bytes) {
    std::lock_guard<std::mutex> guard(mMutex);
    if (mOrder.empty()) return false;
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
    }
    return total;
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

} // namespace pf
