/*
 * Runs the server's own thread and guards what it shares with its callers' threads. Callers load
 * rules, set the responder and the filter and read the recorded frames under mMutex, while the
 * serving thread answers through answerLocked(), which lets go of the lock around each call out.
 * An eventfd wakes the serving thread, and mChanged tells waiters that a connection closed or a
 * call out ended. The thread must be stopped before the derived server's members go, since serve()
 * works on them.
 */
#include "platform/appserving/AppServerBase.h"

#include "platform/base/StartedThread.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace pf {

AppServerBase::AppServerBase() { mWakeFd.reset(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)); }

AppServerBase::~AppServerBase() = default;

void AppServerBase::startServing() {
    mThread = startedThread([this] { serve(); });
}

void AppServerBase::stopServing() {
    {
        std::lock_guard<std::mutex> guard(mMutex);
        mStopping = true;
    }
    // Comes after the flag is set: a thread asleep on its descriptors would not look at the flag
    // until something woke it.
    wake();
    if (mThread.joinable()) mThread.join();
}

// The eventfd adds up what is written, so several wakes before the thread looks make one readable
// state.
void AppServerBase::wake() {
    const std::uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(mWakeFd.get(), &one, sizeof one);
}

// One read takes the whole count and resets it to zero; without it mWakeFd would stay readable and
// the serving loop would spin.
void AppServerBase::takeWake() {
    std::uint64_t value;
    [[maybe_unused]] ssize_t n = ::read(mWakeFd.get(), &value, sizeof value);
}

std::size_t AppServerBase::receiveLocked(int fd, char* buffer, std::size_t size) {
    const ssize_t n = ::recv(fd, buffer, size, 0);
    if (n > 0) return static_cast<std::size_t>(n);
    // Zero is the peer's orderly close. EAGAIN and EINTR mean that nothing was read this time, so
    // the connection stays open.
    if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
        closeConnectionLocked(fd);
        mChanged.notify_all();
    }
    return 0;
}

UniqueFd AppServerBase::loopbackSocket(std::uint16_t port, bool sharePort, int flags) {
    UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | flags, 0));
    if (!fd) return fd;
    const int one = 1;
    ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (sharePort) ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEPORT, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) fd.reset();
    return fd;
}

std::uint16_t AppServerBase::portOf(const UniqueFd& socket) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    // After a bind to port 0 this is how the port the system picked becomes known.
    if (!socket || ::getsockname(socket.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) return 0;
    return ntohs(address.sin_port);
}

bool AppServerBase::loadSeed(const std::string& path, const std::map<std::string, std::string>& substitutions,
                             std::string* error) {
    // Read and parsed before the lock is taken, so the file work does not hold up the serving
    // thread.
    auto rules = SeedRules::read(path, substitutions, error);
    if (!rules) return false;
    std::lock_guard<std::mutex> guard(mMutex);
    mSeed = std::move(rules);
    return true;
}

bool AppServerBase::loadSeedText(const std::string& seed, const std::map<std::string, std::string>& substitutions,
                                 std::string* error, const std::string& name) {
    auto rules = SeedRules::parse(seed, substitutions, error, name);
    if (!rules) return false;
    std::lock_guard<std::mutex> guard(mMutex);
    mSeed = std::move(rules);
    return true;
}

void AppServerBase::setResponder(Responder responder) {
    std::unique_lock<std::mutex> lock(mMutex);
    // The old responder may be running without the lock. This must not be called from inside a
    // responder or a filter, whose own call keeps the count above zero.
    mChanged.wait(lock, [this] { return mCallsOut == 0; });
    mResponder = std::move(responder);
}

void AppServerBase::setReplyFilter(ReplyFilter filter) {
    std::unique_lock<std::mutex> lock(mMutex);
    mChanged.wait(lock, [this] { return mCallsOut == 0; });
    mReplyFilter = std::move(filter);
}

// The count goes up before the lock is let go, so a setter cannot miss the call. The caller must
// check again whatever may have changed meanwhile.
template <class Call>
std::optional<std::string> AppServerBase::callOut(std::unique_lock<std::mutex>& lock, Call call) {
    ++mCallsOut;
    lock.unlock();
    std::optional<std::string> answer = call();
    lock.lock();
    --mCallsOut;
    mChanged.notify_all();
    return answer;
}

bool AppServerBase::answerLocked(const Frame& frame, std::unique_lock<std::mutex>& lock,
                                 const std::function<bool()>& present, std::optional<std::string>& reply,
                                 std::shared_ptr<const SeedRules::Rule>& rule) {
    if (!reply) {
        // A rule without a reply leaves `reply` empty but sets `rule`, so the responder is not
        // asked and the caller can tell that the frame was taken.
        if (mSeed && (rule = mSeed->ruleFor(frame))) {
            reply = rule->reply;
        } else if (mResponder) {
            // A copy, since the call runs without the lock that guards the member.
            auto responder = mResponder;
            reply = callOut(lock, [&] { return responder(frame); });
            if (!present()) return false;
        }
    }
    if (reply && mReplyFilter) {
        auto filter = mReplyFilter;
        reply = callOut(lock, [&] { return filter(frame, std::move(*reply)); });
        if (!present()) return false;
    }
    return true;
}

std::vector<AppServerBase::Frame> AppServerBase::frames() const {
    std::lock_guard<std::mutex> guard(mMutex);
    return mFrames;
}

std::vector<AppServerBase::Frame> AppServerBase::frames(std::uint32_t command) const {
    std::lock_guard<std::mutex> guard(mMutex);
    std::vector<Frame> out;
    for (const Frame& f : mFrames)
        if (f.command == command) out.push_back(f);
    return out;
}

std::vector<AppServerBase::Frame> AppServerBase::unseededFrames() const {
    std::lock_guard<std::mutex> guard(mMutex);
    return mUnseeded;
}

int AppServerBase::acceptedCount() const {
    std::lock_guard<std::mutex> guard(mMutex);
    return mAccepted;
}

bool AppServerBase::waitFor(const std::function<bool()>& condition, double realSeconds) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(realSeconds);
    // The condition runs without mMutex, so it may call frames() and the other locking readers. A
    // change announced between the check and the wait is picked up after 5 ms at the latest.
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::unique_lock<std::mutex> lock(mMutex);
        mChanged.wait_for(lock, std::chrono::milliseconds(5));
    }
    return true;
}

} // namespace pf
