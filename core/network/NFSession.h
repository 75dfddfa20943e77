#pragma once

#include "core/network/NFStreamSocketDelegate.h"
#include "core/network/NFWriteCache.h"
#include "core/packets/NFPacketHeader.h"
#include "platform/base/SequenceChecker.h"
#include "platform/foundation/Object.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

namespace pf {
class Dictionary;
}
class ZRPacketHeartbeatSend;
class ZRPacketRecvBase;
class ZRPacketSendBase;

// Posted (no object) from the main queue after the session signed itself out.
inline constexpr const char kDidSignOut[] = "kDidSignOut";
// The device id file in the Library directory, and the user-defaults keys the session keeps.
inline constexpr const char kDeviceIDFileName[] = "DeviceID";
inline constexpr const char kDeviceIDDefaultsKey[] = "ZRDeviceID";
// The logger name of the session's own failures.
inline constexpr const char kSessionLogName[] = "NFSession";
inline constexpr const char kLastCheckVersionDateKey[] = "ZRLastCheckVersionDate";

// The protocol layer above one stream socket: signs up, in and out, queues requests until they may be written,
// stamps their request ids, writes them one at a time, keeps the written ones until their replies arrive, times them
// out, decodes frames into replies, applies the status rules and delivers every reply. Lives on the network thread;
// deliveries go to the main thread. A session outlives its sockets.
class NFSession : public pf::Object, public NFStreamSocketDelegate {
public:
    enum Type : std::int32_t { kTypeNone = 0, kTypeSignIn = 1, kTypeSignUp = 2 };
    enum State : std::int32_t { kStateNone = 0, kStateSigningIn = 1, kStateSignedIn = 2, kStateSignedOut = 3 };
    static constexpr std::uint32_t kFirstRequestId = 100;
    static constexpr double kCheckVersionInterval = 86400.0;

    // Copies the dictionary, reads the last version check and makes the client id.
    static std::shared_ptr<NFSession> initWithAuthorizationInfo(const std::shared_ptr<pf::Dictionary>& info);
    ~NFSession() override;

    void generateClientID();
    void signUp();
    void signIn();
    void autoSignIn();
    void checkAccount();
    void retrievePassword();
    void checkVersion();
    void signOut();
    void sendPacket(const std::shared_ptr<ZRPacketSendBase>& packet);
    bool writeUnsentPacket();
    // 0 refused or the socket is busy, 2 taken.
    NFWriteResult doWritePacket(const std::shared_ptr<ZRPacketSendBase>& packet);
    void handleTimeoutPacket(const std::shared_ptr<ZRPacketSendBase>& packet);
    // Answers a request at once with a local status-302 reply marked as not connected: there is no connection to
    // write it to.
    void handleNotConnectedPacket(const std::shared_ptr<ZRPacketSendBase>& packet);
    // The connection closed, or an attempt to make one failed: every waiting request, unsent ones first, is
    // answered at once as not connected rather than at its time-out (no reply can come for them any more).
    void failWaitingPackets();
    void checkTimeoutForPackets(std::deque<std::shared_ptr<ZRPacketSendBase>>& packets);
    // The per-tick work; answers the state.
    int checkRoutine();
    void heartbeat();
    std::shared_ptr<ZRPacketSendBase> dequeueRouteingRequestForHeader(const NFPacketHeader& header);
    void handleInPacket(const std::shared_ptr<ZRPacketRecvBase>& packet,
                        const std::shared_ptr<ZRPacketSendBase>& outPacket);

    void streamSocketDidOpen(const std::shared_ptr<NFStreamSocket>& socket) override;
    void streamSocketDidClose(const std::shared_ptr<NFStreamSocket>& socket) override;
    void streamSocketDidReadCache(const std::shared_ptr<NFStreamSocket>& socket, NFReadCache& cache) override;
    void streamSocketDidWritePacket(const std::shared_ptr<NFStreamSocket>& socket,
                                    const std::shared_ptr<ZRPacketSendBase>& packet) override;

    const std::string& clientID() const { return mClientID; }
    const std::shared_ptr<pf::Dictionary>& authorizationInfo() const { return mAuthorizationInfo; }
    std::int32_t type() const { return mType; }
    std::int32_t state() const { return mState; }
    double lastCheckVersionTime() const { return mLastCheckVersionTime; }
    const std::shared_ptr<NFStreamSocket>& streamSocket() const { return mStreamSocket; }
    const std::deque<std::shared_ptr<ZRPacketSendBase>>& unsentPackets() const { return mUnsentPackets; }
    const std::deque<std::shared_ptr<ZRPacketSendBase>>& routingPackets() const { return mRoutingPackets; }

    // Whether a command has a reply class.
    static bool classForReceivedPacketWithType(std::uint32_t command);
    // Decodes the whole frame at the front of the buffer (canDecode()) into its header and, when its command has a
    // reply class and its body is a JSON object, the reply; the frame stays in the buffer (finishDecoding()).
    static std::shared_ptr<ZRPacketRecvBase> decodeFrameHeader(NFReadCache& cache, NFPacketHeader& header);
    // A frame body read as JSON: the texts accepted are exactly those the platform's JSON accepts (null for the
    // rest), the objects are the JSON codec's, whose containers make their values only when read.
    static pf::Id objectWithFrameBody(std::string_view body);

    // The process-wide next request id (network thread only).
    static std::uint32_t nextRequestId();
    static void setNextRequestId(std::uint32_t rid);

    const char* className() const override { return "NFSession"; }

private:
    NFSession();
    std::shared_ptr<NFSession> shared() { return std::static_pointer_cast<NFSession>(self()); }
    void decodeFrame(NFReadCache& cache);
    void postSignOut(std::uint32_t status);
    void answerLocally(const std::shared_ptr<ZRPacketSendBase>& packet, bool notConnected);
    void answerAllWaiting(bool notConnected);

    std::shared_ptr<pf::Dictionary> mAuthorizationInfo;
    std::string mClientID;
    std::deque<std::shared_ptr<ZRPacketSendBase>> mUnsentPackets;
    std::deque<std::shared_ptr<ZRPacketSendBase>> mRoutingPackets;
    std::shared_ptr<NFStreamSocket> mStreamSocket;
    std::shared_ptr<ZRPacketHeartbeatSend> mHeartbeat;
    std::int32_t mType = kTypeNone;
    std::int32_t mState = kStateNone;
    double mLastCheckVersionTime = 0;
    NFPacketHeader mReadHeader;
    bool mSigningOut = false;
    // Bound to the thread of the first call: the network thread, or a test's own thread.
    pf::SequenceChecker mThreadChecker;
};
