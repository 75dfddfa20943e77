#pragma once

#include "platform/foundation/Object.h"
#include "platform/foundation/UniqueFd.h"
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace pf {

// A real app server on 127.0.0.1 for tests, speaking the frame protocol: a 12-byte header of three little-endian
// unsigned 32-bit integers (length of the whole frame, command, request id) and an optional JSON body.
// It answers frames with scripted replies (same command and request id), sends pushes and raw bytes, holds replies
// until released, closes connections on request or on accepting, refuses connections, and records every frame
// it received with the shared clock's time. A seed file gives it a data set: rules that answer frames by their
// command and request fields, with pushes after the reply. One thread serves every connection; everything else is
// guarded by a lock.
class FakeAppServer {
public:
    struct Frame {
        std::uint32_t length = 0;
        std::uint32_t command = 0;
        std::uint32_t rid = 0;
        std::string body;
        double time = 0;    // the shared clock when the frame was complete
        int connection = 0; // 1 for the first accepted connection, then 2, ...
    };
    // The reply body to a frame, or nothing for no reply.
    using Responder = std::function<std::optional<std::string>(const Frame&)>;
    // The reply that goes out for a frame, given the one found (scripted, seed rule or responder); nothing drops it.
    using ReplyFilter = std::function<std::optional<std::string>(const Frame&, std::string reply)>;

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
    // Rules from a JSON seed file, replacing the ones loaded before:
    //   {"rules": [{"command": 1001, "match": {"account": "demo"}, "reply": {...},
    //               "pushes": [{"command": 2001, "rid": 0, "body": {...}}]}, ...]}
    // A frame takes the first rule of its command whose "match" (optional) its JSON body contains: every field
    // given must be present with an equal value, objects compared field by field the same way. The rule's "reply"
    // (any JSON value, sent compact; none: the frame is taken and not answered) goes back with the frame's command
    // and request id, then its "pushes" in order on the same connection. Placeholders "${NAME}" (letters, digits, '_')
    // are filled from `substitutions` before the file is read: inside a JSON string the value is escaped, elsewhere
    // written as is (a port number). Scripted replies come before the rules, the responder after them. Answers false,
    // with the reason in *error, for an unreadable file, bad JSON, a malformed rule or a placeholder without a value;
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

    // --- Serving as a small real server does, for a program that runs it for long (the demo's): from the call on,
    // no frame is kept (frames() and unseededFrames() stay empty) and a frame nothing answers is logged in one line,
    // cut and escaped; replies go out without blocking, each connection with a queue of its own; a connection is
    // closed, with a log line, when a frame's header claims more than `frameLength` bytes or when the replies it
    // has not read pass `unsentBytes`. Every other connection keeps its answers. When accepting fails for want of
    // descriptors, new connections wait queued while the listener rests (a line says so once, another when accepting
    // works again). Nobody can hold it shut: past `connections` open (fewer when the process's soft limit on
    // descriptors leaves less than `reservedDescriptors` beside them) a new connection closes the one idle longest
    // (no frame under way, no reply unsent), with none idle the one whose frame under way began longest ago, and
    // with neither it waits queued; a frame not whole
    // `frameSeconds` after its first byte closes its connection (on pf::Clock's monotonic scale); the unfinished
    // frames of all connections together hold at most `unfinishedBytes`, past which the connection holding the most
    // is closed. Each closing is one log line. `log` is called on the server's thread, without its lock.
    struct Bounds {
        std::size_t frameLength = 256 * 1024;
        std::size_t unsentBytes = 4 * 1024 * 1024;
        std::size_t connections = 512;
        std::size_t reservedDescriptors = 0;
        double frameSeconds = 10;
        std::size_t unfinishedBytes = 16 * 1024 * 1024;
    };
    using LogLine = std::function<void(const std::string& line)>;
    void serveBounded(Bounds bounds, LogLine log);
    // The bytes as one line of a log: control characters, backslashes and bytes past ASCII written as \xNN, cut after
    // `limit` bytes of the input with "..." and the whole length.
    static std::string printable(const std::string& bytes, std::size_t limit = 200);
    // The server's thread looks at the clock now, as it does by itself when a deadline comes: with a virtual clock
    // (which it never waits on) a test calls it after moving the clock.
    void lookAtTheClock();
    // The bound on open connections under serveBounded as it stands now (the descriptors' soft limit counted).
    std::size_t connectionBound() const;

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
    // The listener's work so far: accepts tried (those that failed included), and rests taken to their end after an
    // accept that failed for want of descriptors (the listener left alone a tenth of a second). Read together, under
    // the lock: a listener that rests as it should tries at most once more than it has rested.
    struct ListenerCounts {
        int acceptAttempts = 0;
        int rests = 0;
    };
    ListenerCounts listenerCounts() const;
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
        std::string output; // replies not yet sent (bounded serving)
        double lastWhole = 0;  // monotonic: accepted, or its last whole frame taken
        double frameStart = 0; // monotonic: the first byte of the frame under way came
    };
    struct SeedPush {
        std::uint32_t command = 0;
        std::uint32_t rid = 0;
        std::string body;
    };
    struct SeedRule {
        std::uint32_t command = 0;
        Id match; // a dictionary, or null for every frame of the command
        std::optional<std::string> reply;
        std::vector<SeedPush> pushes;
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
    // Reads what the connection sent (unless `read` is false) and answers the frames it holds.
    void handleReadable(int fd, bool read = true);
    void sendAll(int fd, const std::string& bytes);
    // Bounded serving: queues the bytes for the connection and sends what it can; closes it past the bound.
    void queueLocked(int fd, const std::string& bytes);
    void flushLocked(int fd);
    // Hands the lines noted under the lock to the log (called without the lock).
    void logPending();
    void closeConnectionLocked(int fd);
    // Bounded serving: the connection holds part of a frame only (not one whole).
    static bool unfinishedLocked(const Connection& connection);
    std::size_t connectionBoundLocked() const;
    // Closes, with a line each, the connections whose frame is past its deadline; the next deadline, if any.
    std::optional<double> closeLateLocked(double now);
    // The connection to close for a new one past the bound: the one idle longest (no frame under way, no reply
    // unsent or held), else the one whose frame under way began longest ago; -1 when every one has replies to send
    // or whole frames to take. *idle tells which.
    int roomMakerLocked(bool* idle = nullptr) const;
    // A new connection past the bound: closes the connection roomMakerLocked() names; false when there is none.
    bool makeRoomLocked();
    // Closes the connections holding the most while the unfinished frames together pass their bound.
    void boundUnfinishedLocked();
    // An accept that failed: out of descriptors, the listener rests for kAcceptPause (logged once until accepting
    // works again).
    void acceptFailedLocked(int error);
    static constexpr std::chrono::milliseconds kAcceptPause{100};
    // The first seed rule that takes the frame, or null (called under the lock).
    std::shared_ptr<const SeedRule> seedRuleFor(const Frame& frame) const;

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
    std::vector<std::shared_ptr<const SeedRule>> mSeed;
    std::vector<Frame> mUnseeded;
    std::optional<Bounds> mBounds;
    LogLine mLog;
    std::vector<std::string> mPendingLines;
    std::set<int> mBacklog; // bounded serving: connections with frames left for the next turn
    std::size_t mUnfinishedBytes = 0; // bounded serving: the input held by all connections (its capacity)
    std::optional<std::chrono::steady_clock::time_point> mAcceptPausedUntil; // real time: descriptors are real
    bool mAcceptFailing = false;
    ListenerCounts mListenerCounts;
};

} // namespace pf
