#pragma once

#include "core/network/NFWriteCache.h"
#include "platform/base/SequenceChecker.h"
#include "platform/foundation/Object.h"

#include <cstdint>
#include <memory>
#include <string>

namespace pf {
class RunLoop;
}
class NFReadCache;
class NFReadStream;
class NFStream;
class NFStreamSocketDelegate;
class NFWriteCache;
class NFWriteStream;
class ZRPacketSendBase;
enum class NFStreamEvent;

// One TCP connection to the app server: a read and a write stream on the network thread's run loop, the read and
// write buffers, the request whose frame is being written, and the idle clock that decides when a heartbeat is due
// and when a silent connection is given up. Used for one connection only.
class NFStreamSocket : public pf::Object {
public:
    enum StreamFlags : std::uint16_t { kOpening = 1, kReadOpen = 2, kWriteOpen = 4 };
    static constexpr double kIdleReset = -2.5;
    static constexpr double kIdleStep = 5.0;
    static constexpr double kHeartbeatDue = 90.0;
    static constexpr double kGiveUp = 120.0;

    static std::shared_ptr<NFStreamSocket> create();
    ~NFStreamSocket() override;

    // Opens the connection on the calling thread's run loop, its streams made by the network environment of
    // ZRCoreServices. False when streams exist already or cannot be made.
    bool connectToHost(const std::string& host, std::uint32_t port);
    // Closes both streams; reports the close once (only from opening or open).
    void close();
    void readIfHasBytesAvaible();
    void packetDidFinishWriting(const std::shared_ptr<ZRPacketSendBase>& packet);
    NFWriteResult writeIfCanAcceptBytes();
    bool isWritable() const;
    // Complete when the request now owns the write buffer, nothing when the socket is not writable.
    NFWriteResult writePacket(const std::shared_ptr<ZRPacketSendBase>& packet);
    void handleStreamOpened();
    void readStreamHandleEvent(NFStream* stream, NFStreamEvent event);
    void writeStreamHandleEvent(NFStream* stream, NFStreamEvent event);
    // The per-tick idle check.
    enum TimeoutResult : int { kTimeoutQuiet = 0, kTimeoutHeartbeatDue = 1, kTimeoutGiveUp = 2 };
    TimeoutResult checkTimeout();
    bool isConnected() const { return (mStreamFlags & (kReadOpen | kWriteOpen)) == (kReadOpen | kWriteOpen); }

    std::string description() const override;
    const char* className() const override { return "NFStreamSocket"; }

    std::shared_ptr<NFStreamSocketDelegate> delegate() const { return mDelegate.lock(); }
    void setDelegate(const std::shared_ptr<NFStreamSocketDelegate>& delegate) { mDelegate = delegate; }

    std::uint16_t streamFlags() const { return mStreamFlags; }
    double idleTimeInterval() const { return mIdleTimeInterval; }
    NFReadCache& readCache() { return *mReadCache; }
    NFWriteCache& writeCache() { return *mWriteCache; }
    const std::shared_ptr<ZRPacketSendBase>& writingPacket() const { return mWritingPacket; }

private:
    NFStreamSocket();
    std::shared_ptr<NFStreamSocket> shared() { return std::static_pointer_cast<NFStreamSocket>(self()); }

    std::unique_ptr<NFReadCache> mReadCache;
    std::unique_ptr<NFWriteCache> mWriteCache;
    std::shared_ptr<ZRPacketSendBase> mWritingPacket;
    std::shared_ptr<NFReadStream> mReadStream;
    std::shared_ptr<NFWriteStream> mWriteStream;
    std::weak_ptr<pf::RunLoop> mRunLoop;
    std::uint16_t mStreamFlags = 0;
    double mIdleTimeInterval = 0;
    std::weak_ptr<NFStreamSocketDelegate> mDelegate;
    // Bound to the thread of the first call (the thread whose run loop the streams are scheduled in).
    pf::SequenceChecker mThreadChecker;
};
