#pragma once

#include "platform/foundation/UniqueFd.h"
#include "platform/appserving/AppServerBase.h"
#include "platform/testing/RealTimeWait.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace pf {

// A real app server on 127.0.0.1 for tests, speaking the frame protocol (AppFrame).
// It answers frames with scripted replies (same command and request id), sends pushes and raw bytes, holds replies
// until released, closes connections on request or on accepting, refuses connections, and records every frame
// it received with the shared clock's time. A seed file gives it a data set (SeedRules): rules that answer frames by
// their command and request fields, with pushes after the reply. Scripted replies come before the seed's rules, the
// responder (setResponder) after them, and every reply found passes the filter (setReplyFilter). One thread serves
// every connection; everything else is guarded by a lock. The demo's own app server, for a program that runs for
// long, is demo::DemoAppServer.
class FakeAppServer : public AppServerBase {
public:
    FakeAppServer();
    // On the port given when nobody holds it, else on a free one.
    explicit FakeAppServer(std::uint16_t preferredPort);
    ~FakeAppServer() override;

    // --- Replies
    // Every frame of the command gets this body back (with its command and request id).
    void setReply(std::uint32_t command, std::string body);
    // The next frame of the command gets this body back (before any standing reply); queued in order.
    void queueReply(std::uint32_t command, std::string body);
    void removeReply(std::uint32_t command);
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
    int openConnectionCount() const;
    // Bytes written to open connections that the peer's side has not yet taken in (not yet acknowledged). On
    // loopback, 0 means every byte sent is in the client's receive buffer. Waits while a push or raw send is still
    // writing (it holds the server's lock), so ask it from a thread that does not have to read for that send to end.
    std::size_t unacknowledgedBytes() const;

    // --- Record (frames(), unseededFrames(): those no scripted reply, seed rule or responder reply answered)
    std::size_t frameCount() const;
    void clearFrames();
    // Forgets the frames of one command only.
    void clearFrames(std::uint32_t command);

    // Waits in real time for outside events (a safety limit, not a timing assumption).
    bool waitForFrameCount(std::size_t count, double realSeconds = realTimeSafetyLimit()) const;
    // The server's own wait, with the tests' safety limit (what is left of the program's) by default.
    bool waitFor(const std::function<bool()>& condition, double realSeconds = realTimeSafetyLimit()) const {
        return AppServerBase::waitFor(condition, realSeconds);
    }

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
    void serve() override;
    // Reads what the connection sent and answers the frames it holds.
    void handleReadable(int fd);
    void sendAll(int fd, const std::string& bytes);
    void closeConnectionLocked(int fd) override;

    UniqueFd mListener;
    UniqueFd mReserved; // holds the port while connections are refused
    bool mRefusing = false;
    bool mCloseOnAccept = false;
    std::map<int, Connection> mConnections; // by descriptor
    std::vector<int> mOrder;                // descriptors in accept order
    std::map<std::uint32_t, std::string> mReplies;
    std::map<std::uint32_t, std::vector<std::string>> mQueuedReplies;
    bool mHold = false;
    std::vector<Held> mHeld;
};

} // namespace pf
