#pragma once

#include "platform/foundation/UniqueFd.h"
#include "platform/appserving/SeedRules.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace pf {

// What an app server on 127.0.0.1 (the tests' fake, the demo's own) is made of beside its connections: the thread
// that serves them and its wake-up, the answers to frames (the rules of a seed file, SeedRules, then a responder, each
// reply through a filter), the frames recorded with the shared clock's time and the waits on them. The server serves
// its connections in serve(), on its own thread, and answers each whole frame through answerLocked(); everything else
// is guarded by mMutex.
class AppServerBase {
public:
    using Frame = AppFrame;
    // The reply body to a frame, or nothing for no reply.
    using Responder = AppResponder;
    // The reply that goes out for a frame, given the one found; nothing drops it.
    using ReplyFilter = AppReplyFilter;

    AppServerBase(const AppServerBase&) = delete;
    AppServerBase& operator=(const AppServerBase&) = delete;

    std::uint16_t port() const { return mPort; }

    // Rules from a JSON seed file (SeedRules), replacing the ones loaded before. Answers false, with the reason in
    // *error, for a file SeedRules cannot read; the rules loaded before then stay.
    bool loadSeed(const std::string& path, const std::map<std::string, std::string>& substitutions,
                  std::string* error = nullptr);
    // The same from the seed's text; `name` heads the reason in *error.
    bool loadSeedText(const std::string& seed, const std::map<std::string, std::string>& substitutions,
                      std::string* error = nullptr, const std::string& name = "seed");
    // Consulted for frames no reply was found for before it (no seed rule took them). Returns once no call to the
    // responder it replaces runs any more: a test that sets an empty one can let go of what the earlier one used.
    void setResponder(Responder responder);
    // Every reply found for a frame passes the filter before it goes out (a seed rule's pushes do not); a filter
    // keeps a state the replies show. Called on the server's thread, without its lock, like the responder; set, it
    // too waits for the calls out to the one it replaces.
    void setReplyFilter(ReplyFilter filter);

    // The frames recorded so far, and those of one command.
    std::vector<Frame> frames() const;
    std::vector<Frame> frames(std::uint32_t command) const;
    // The frames received so far that nothing answered or took.
    std::vector<Frame> unseededFrames() const;
    int acceptedCount() const;

    // Real time waitFor gives the condition by default: the tests' safety limit, which only a fault reaches (this
    // library links nothing of the tests; the tests' fixture checks the two agree).
    static constexpr double kWaitLimit = 60.0;
    // Waits in real time for outside events (a safety limit, not a timing assumption).
    bool waitFor(const std::function<bool()>& condition, double realSeconds = kWaitLimit) const;

protected:
    AppServerBase();
    virtual ~AppServerBase();

    // Starts the thread that runs serve(): called by the server's constructor once it is whole.
    void startServing();
    // Ends that thread: called by the server's destructor before its connections go.
    void stopServing();
    // Serves until mStopping, waking when mWakeFd is readable (takeWake()).
    virtual void serve() = 0;
    void wake();
    void takeWake();
    // Reads what the connection sent into `buffer`: the bytes read, 0 when there are none to read now. A connection
    // whose peer has gone (or failed) is closed, and the waiters told.
    std::size_t receiveLocked(int fd, char* buffer, std::size_t size);
    virtual void closeConnectionLocked(int fd) = 0;
    // A stream socket (with `flags`, such as SOCK_NONBLOCK) bound to the loopback port (0: a free one), its address
    // reusable, and with `sharePort` its port shared with the other sockets that share it (SO_REUSEPORT); empty when
    // the port cannot be had.
    static UniqueFd loopbackSocket(std::uint16_t port, bool sharePort, int flags = 0);
    // The port the socket is bound to; 0 when it cannot be told.
    static std::uint16_t portOf(const UniqueFd& socket);
    // The answer to a frame past any reply the server scripts itself (in `reply`): without one, the first seed rule
    // that takes the frame gives it (*rule set), else the responder. The reply found passes the filter. The responder
    // and the filter are called without `lock`; false when, after either, `present` says the frame's connection is
    // gone (then nothing more is to be sent for it).
    bool answerLocked(const Frame& frame, std::unique_lock<std::mutex>& lock, const std::function<bool()>& present,
                      std::optional<std::string>& reply, std::shared_ptr<const SeedRules::Rule>& rule);

    mutable std::mutex mMutex;
    mutable std::condition_variable mChanged;
    UniqueFd mWakeFd;
    std::uint16_t mPort = 0;
    bool mStopping = false;
    int mAccepted = 0;
    std::vector<Frame> mFrames;
    std::vector<Frame> mUnseeded;

private:
    std::thread mThread;
    // Calls out to the responder or the filter running now, without the lock.
    int mCallsOut = 0;
    // Runs `call` without `lock`, counted among the calls out.
    template <class Call> std::optional<std::string> callOut(std::unique_lock<std::mutex>& lock, Call call);
    Responder mResponder;
    ReplyFilter mReplyFilter;
    std::shared_ptr<const SeedRules> mSeed;
};

} // namespace pf
