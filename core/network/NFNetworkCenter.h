#pragma once

#include "core/network/NFReachabilityDelegate.h"
#include "core/network/NFStreamSocketDelegate.h"
#include "platform/base/SequenceChecker.h"
#include "platform/foundation/Object.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace pf {
class Dictionary;
class Thread;
class Timer;
} // namespace pf
class NFReachability;
class NFSession;
class NFStreamSocket;
class ZRPacketSendBase;

// Posted (no object) from the main queue when an open connection to the app server closed: what left on it and
// waits for an answer that is no reply of its own (a chat message's receipt) will get none.
inline constexpr const char kConnectionLostNotification[] = "NFConnectionLost";

// The one entry point of the app-server connection: a process-wide singleton owning the network thread
// "com.kemmo.network" and, on it, the reachability monitor, the current socket and the current session. Every public
// call hands its work to the network thread without waiting, in call order; a 5-second tick on that thread drives
// time-outs, heartbeats, idle give-up and reconnection.
class NFNetworkCenter : public pf::Object, public NFStreamSocketDelegate, public NFReachabilityDelegate {
public:
    static constexpr std::uint32_t kServerPort = 8013;
    static constexpr double kTickInterval = 5.0;
    static constexpr double kReconnectAfter = 30.0;
    static constexpr double kCloseDelayAfterSignOut = 1.0;

    // The singleton, made on first use under the class lock.
    static std::shared_ptr<NFNetworkCenter> sharedCenter();
    // A new centre, or null while another one exists. The centre that sharedCenter() made lives for the program;
    // one made here lives while its owner holds it (tests).
    static std::shared_ptr<NFNetworkCenter> alloc();
    ~NFNetworkCenter() override;

    void connect();
    void disconnect();
    void signUpWithAuthorizationInfo(const std::shared_ptr<pf::Dictionary>& info);
    void signInWithAuthorizationInfo(const std::shared_ptr<pf::Dictionary>& info);
    void checkAccount(const std::optional<std::string>& account, const std::optional<std::string>& nickName);
    void retrievePasswordByAccount(const std::optional<std::string>& account);
    void checkVersion();
    void signOut();
    void sendPacket(const std::shared_ptr<ZRPacketSendBase>& packet);

    // --- Network thread only
    void setupNetworkCenter();
    void networkRoutine();
    void checkRoutine();
    void reachabilityDidChangeStatus(const std::shared_ptr<NFReachability>& reachability, std::int32_t status) override;
    void doConnect();
    void doDisconnect();
    void doDisconnectManually();
    void setupSessionWithAuthorizationInfo(const std::shared_ptr<pf::Dictionary>& info);
    void doSignUpWithAuthorizationInfo(const std::shared_ptr<pf::Dictionary>& info);
    void doSignInWithAuthorizationInfo(const std::shared_ptr<pf::Dictionary>& info);
    void doCheckAccount(const std::shared_ptr<pf::Dictionary>& info);
    void doRetrievePasswordByAccount(const std::optional<std::string>& account);
    void doCheckVersion();
    void doSignOut();
    void doSendPacket(const std::shared_ptr<ZRPacketSendBase>& packet);

    void streamSocketDidOpen(const std::shared_ptr<NFStreamSocket>& socket) override;
    void streamSocketDidClose(const std::shared_ptr<NFStreamSocket>& socket) override;
    void streamSocketDidReadCache(const std::shared_ptr<NFStreamSocket>& socket, NFReadCache& cache) override;
    void streamSocketDidWritePacket(const std::shared_ptr<NFStreamSocket>& socket,
                                    const std::shared_ptr<ZRPacketSendBase>& packet) override;

    const std::shared_ptr<NFSession>& session() const { return mSession; }
    const std::shared_ptr<NFStreamSocket>& streamSocket() const { return mStreamSocket; }
    const std::shared_ptr<NFReachability>& internetReachability() const { return mInternetReachability; }
    double idleTimeInterval() const { return mIdleTimeInterval; }
    bool disconnectedManually() const { return mDisconnectedManually; }
    // ---

    const std::shared_ptr<pf::Thread>& networkThread() const { return mNetworkThread; }
    // Runs fn on the network thread and waits for it (tests inspect the centre's state this way).
    void performAndWait(const std::function<void(NFNetworkCenter&)>& fn);

    const char* className() const override { return "NFNetworkCenter"; }

private:
    NFNetworkCenter();
    void start();
    void perform(std::function<void(NFNetworkCenter&)> fn);
    std::shared_ptr<NFNetworkCenter> shared() { return std::static_pointer_cast<NFNetworkCenter>(self()); }

    std::shared_ptr<pf::Thread> mNetworkThread;
    std::shared_ptr<pf::Timer> mTimer;
    std::shared_ptr<NFReachability> mInternetReachability;
    std::shared_ptr<NFStreamSocket> mStreamSocket;
    std::shared_ptr<NFSession> mSession;
    double mIdleTimeInterval = 0;
    bool mDisconnectedManually = false;
    // The methods marked "network thread only" check that they run there.
    pf::SequenceChecker mNetworkThreadChecker;
};
