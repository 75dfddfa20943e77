#pragma once

#include "platform/foundation/Object.h"

#include <cstdint>
#include <memory>

namespace pf {
class Dictionary;
}
class NFWriteCache;
class ZRPacketRecvBase;
class ZRPacketSendDelegate;
struct NFPacketHeader;

// Base of every request: command id, request id, control flags, the time it has waited and its delegate.
class ZRPacketSendBase : public pf::Object {
public:
    enum Flags : std::uint32_t {
        kResponsible = 1,           // a reply is expected
        kAuthorizationRequired = 2, // written only while signed in; takes a request id
        kExclusive = 4,             // at most one request of the command waits at a time
        kKey = 8,                   // a sign-in-level request
    };
    // Routing time above which a request has timed out, and the step of one session tick.
    static constexpr double kTimeoutLimit = 25.0;
    static constexpr double kTickStep = 5.0;

    ~ZRPacketSendBase() override;

    // The JSON body; null for a request without one.
    virtual std::shared_ptr<pf::Dictionary> packetBody() const;
    // Writes the frame: header, then the compact JSON text of the body when there is one.
    void encodeToCache(NFWriteCache& cache) const;

    bool isResponsible() const { return (mFlags & kResponsible) != 0; }
    bool authorizationRequired() const { return (mFlags & kAuthorizationRequired) != 0; }
    bool isExclusive() const { return (mFlags & kExclusive) != 0; }
    bool isKey() const { return (mFlags & kKey) != 0; }
    std::uint32_t flags() const { return mFlags; }

    // Key requests are all equal; otherwise equal when the command and the rid match, or when the command
    // matches and the receiver is exclusive.
    bool isEqual(const pf::Object& other) const override;
    std::size_t hash() const override;
    const char* className() const override;

    // Adds one tick to the routing time: true when it is then above the limit.
    bool checkTimeout();
    bool canResend() const { return mRoutingTime + kTickStep <= kTimeoutLimit; }
    bool isTimeout() const { return mRoutingTime > kTimeoutLimit; }
    void resetTimeout() { mRoutingTime = 0; }
    double routingTime() const { return mRoutingTime; }

    bool correspondsToHeader(const NFPacketHeader& header) const;

    // The frame has been completely written.
    virtual void didSendToNetwork();
    // Tells the delegate (when it is still alive) about the reply.
    void didReceiveResponse(const std::shared_ptr<ZRPacketRecvBase>& response);

    std::uint32_t commandId() const { return mCommandId; }
    void setCommandId(std::uint32_t commandId) { mCommandId = commandId; }
    std::uint32_t rid() const { return mRid; }
    void setRid(std::uint32_t rid) { mRid = rid; }
    std::shared_ptr<ZRPacketSendDelegate> delegate() const { return mDelegate.lock(); }
    void setDelegate(const std::shared_ptr<ZRPacketSendDelegate>& delegate) { mDelegate = delegate; }

protected:
    ZRPacketSendBase(std::uint32_t commandId, std::uint32_t flags);

private:
    std::uint32_t mCommandId;
    std::uint32_t mRid = 0;
    const std::uint32_t mFlags;
    double mRoutingTime = 0;
    std::weak_ptr<ZRPacketSendDelegate> mDelegate;
};
