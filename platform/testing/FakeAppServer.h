#pragma once

#include "platform/foundation/UniqueFd.h"
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace pf {

// A real app server on 127.0.0.1 for tests, speaking the frame protocol: a 12-byte header of three little-endian
// unsigned 32-bit integers (length of the whole frame, command, request id) and an optional JSON body.
// It answers frames with scripted replies (same command and request id), sends pushes and raw bytes, holds replies
// until released, closes connections on request or on accepting, refuses connections, and records every frame
// it received with the shared clock's time. One thread serves every connection; everything else is guarded by a
// lock.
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

    FakeAppServer();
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

    // --- Record
    std::vector<Frame> frames() const;
    std::vector<Frame> frames(std::uint32_t command) const;
    std::size_t frameCount() const;
    void clearFrames();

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
    void reservePort();
    void serve();
    void wake();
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
    bool mHold = false;
    std::vector<Held> mHeld;
    std::vector<Frame> mFrames;
};

} // namespace pf
