#pragma once

#include "platform/foundation/UniqueFd.h"
#include "platform/testing/SeedRules.h"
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

// A real app server on 127.0.0.1 for tests, speaking the frame protocol (AppFrame).
// It answers frames with scripted replies (same command and request id), sends pushes and raw bytes, holds replies
// until released, closes connections on request or on accepting, refuses connections, and records every frame
// it received with the shared clock's time. A seed file gives it a data set (SeedRules): rules that answer frames by
// their command and request fields, with pushes after the reply. One thread serves every connection; everything else
// is guarded by a lock. The demo's own app server, for a program that runs for long, is demo::DemoAppServer.
class FakeAppServer {
public:
    using Frame = AppFrame;
    // The reply body to a frame, or nothing for no reply.
    using Responder = AppResponder;
    // The reply that goes out for a frame, given the one found (scripted, seed rule or responder); nothing drops it.
    using ReplyFilter = AppReplyFilter;

    FakeAppServer();
    // On the port given when nobody holds it, else on a free one.
    explicit FakeAppServer(std::uint16_t preferredPort);
    ~FakeAppServer();
    FakeAppServer(const FakeAppServer&) = delete;
    FakeAppServer& operator=(const FakeAppServer&) = delete;

    std::uint16_t port() const { return mPort; }

    // --- Replies
    // Every frame of the command gets this body back (with its command and request id).
    void setReply(std::uint32_t command, std::string body);
    // The next frame of the command gets this body back (before any standing reply); queued in order.
    void queueReply(std::uint32_t command, std::string body);
    void removeReply(std::uint32_t command);
    // Consulted for frames without a scripted reply.
    void setResponder(Responder responder);
    // Rules from a JSON seed file (SeedRules), replacing the ones loaded before. Scripted replies come before the
    // rules, the responder after them. Answers false, with the reason in *error, for a file SeedRules cannot read;
    // the rules loaded before then stay.
    bool loadSeed(const std::string& path, const std::map<std::string, std::string>& substitutions,
                  std::string* error = nullptr);
    // The same from the seed's text; `name` heads the reason in *error.
    bool loadSeedText(const std::string& seed, const std::map<std::string, std::string>& substitutions,
                      std::string* error = nullptr, const std::string& name = "seed");
    // Every reply found for a frame passes the filter before it goes out (a seed rule's pushes do not); a filter
    // keeps a state the replies show. Called on the server's thread, without its lock, like the responder.
    void setReplyFilter(ReplyFilter filter);
    // The frames received so far that nothing answered or took: no scripted reply, no seed rule, no responder
    // reply.
    std::vector<Frame> unseededFrames() const;

    // While held, replies are kept instead of sent; releasing sends them in order.
    void setHoldReplies(bool hold);
    void releaseHeldReplies();

    // --- Pushes and raw bytes, to the newest open connection; false when there is none.
    bool push(std::uint32_t command, std::uint32_t rid, const std::string& body);
    bool sendRaw(const std::string& bytes);
    static std::string frame(std::uint32_t command, std::uint32_t rid, const std::string& body = {});

    // --- Connections
    void closeConnections();
    // While refusing, nobody can connect (the listener is closed; the port is taken again afterwards).
    void setRefuseConnections(bool refuse);
    // Accept connections and close them at once.
    void setCloseOnAccept(bool close);
    int acceptedCount() const;
    int openConnectionCount() const;
    // Bytes written to open connections that the peer's side has not yet taken in (not yet acknowledged). On
    // loopback, 0 means every byte sent is in the client's receive buffer. Waits while a push or raw send is still
    // writing (it holds the server's lock), so ask it from a thread that does not have to read for that send to end.
    std::size_t unacknowledgedBytes() const;

    // --- Record
    std::vector<Frame> frames() const;
    std::vector<Frame> frames(std::uint32_t command) const;
    std::size_t frameCount() const;
    void clearFrames();
    // Forgets the frames of one command only.
    void clearFrames(std::uint32_t command);

    // --- Waiting in real time for outside events (a safety limit, not a timing assumption).
    bool waitForFrameCount(std::size_t count, double realSeconds = 10.0) const;
    bool waitFor(const std::function<bool()>& condition, double realSeconds = 10.0) const;

private:
    struct Connection {
        int fd = -1;
        int index = 0;
        std::string input;
    };
    struct Held {
        int fd;
        std::string bytes;
    };

    bool openListener();
    // Nobody listens on or holds the loopback port (a closed connection's wait does not count).
    static bool portIsFree(std::uint16_t port);
    void reservePort();
    void serve();
    void wake();
    // Reads what the connection sent and answers the frames it holds.
    void handleReadable(int fd);
    void sendAll(int fd, const std::string& bytes);
    void closeConnectionLocked(int fd);

    mutable std::mutex mMutex;
    mutable std::condition_variable mChanged;
    std::thread mThread;
    UniqueFd mListener;
    UniqueFd mReserved; // holds the port while connections are refused
    UniqueFd mWakeFd;
    std::uint16_t mPort = 0;
    bool mStopping = false;
    bool mRefusing = false;
    bool mCloseOnAccept = false;
    int mAccepted = 0;
    std::map<int, Connection> mConnections; // by descriptor
    std::vector<int> mOrder;                // descriptors in accept order
    std::map<std::uint32_t, std::string> mReplies;
    std::map<std::uint32_t, std::vector<std::string>> mQueuedReplies;
    Responder mResponder;
    ReplyFilter mReplyFilter;
    bool mHold = false;
    std::vector<Held> mHeld;
    std::vector<Frame> mFrames;
    std::shared_ptr<const SeedRules> mSeed;
    std::vector<Frame> mUnseeded;
};

} // namespace pf
