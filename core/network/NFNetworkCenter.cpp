/*
 * Runs the app-server connection on one network thread. Public calls queue a matching do... method
 * through perform(), and the timer, reachability and socket callbacks run on the same thread, so
 * the session and socket need no lock. A session comes first: doConnect() opens nothing without
 * one. The socket then reports through the streamSocketDid... methods, which pass events of the
 * current socket on to the session and ignore those of a replaced one. The class lock covers only
 * the making and release of the single centre.
 */
#include "core/network/NFNetworkCenter.h"

#include "core/network/NFNetworkEnvironment.h"
#include "core/network/NFReachability.h"
#include "core/network/NFSession.h"
#include "core/network/NFStreamSocket.h"
#include "core/packets/ZRPacketRecvBase.h"
#include "core/packets/ZRPacketRegistry.h"
#include "core/packets/ZRPacketSendBase.h"
#include "core/services/ZRClientHubInterface.h"
#include "core/services/ZRCoreServices.h"
#include "platform/base/Clock.h"
#include "platform/base/DispatchQueue.h"
#include "platform/base/Lock.h"
#include "platform/base/RunLoop.h"
#include "platform/base/SequenceChecker.h"
#include "platform/base/Thread.h"
#include "platform/base/Timer.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/MutableDictionary.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/String.h"

namespace {

// The weak pointer lets sharedCenter() find a centre made by alloc() without prolonging its life;
// only a centre that sharedCenter() made itself is also held strongly.
struct Singleton {
    pf::InstanceGate gate;
    std::weak_ptr<NFNetworkCenter> current;
    std::shared_ptr<NFNetworkCenter> held; // the centre sharedCenter() made: never released
};

Singleton& singleton() {
    // Allocated once and not deleted, so it is still there for a centre destroyed late during
    // program exit.
    static Singleton* s = new Singleton;
    return *s;
}

} // namespace

std::shared_ptr<NFNetworkCenter> NFNetworkCenter::alloc() {
    pf::LockGuard guard(pf::ClassLock<NFNetworkCenter>::mutex());
    Singleton& s = singleton();
    // The gate stays claimed until the old centre's destructor has finished its teardown, which is
    // later than the moment the weak pointer expires.
    if (!s.gate.claim()) return nullptr;
    auto center = std::shared_ptr<NFNetworkCenter>(new NFNetworkCenter());
    s.current = center;
    // start() needs shared(), which works only once a shared_ptr owns the centre, so it can't be
    // called from the constructor.
    center->start();
    return center;
}

std::shared_ptr<NFNetworkCenter> NFNetworkCenter::sharedCenter() {
    pf::LockGuard guard(pf::ClassLock<NFNetworkCenter>::mutex());
    Singleton& s = singleton();
    if (auto live = s.current.lock()) return live;
    // alloc() takes the class lock again on this thread, so that lock has to be recursive.
    s.held = alloc();
    return s.held;
}

NFNetworkCenter::NFNetworkCenter() = default;

NFNetworkCenter::~NFNetworkCenter() {
    if (mNetworkThread) {
        // The timer, monitor, socket and session belong to the network thread, so they are taken
        // down there even when the last reference goes away elsewhere.
        auto teardown = [this] {
            if (mTimer) mTimer->invalidate();
            if (mInternetReachability) {
                mInternetReachability->stopNotifier();
                mInternetReachability.reset();
            }
            if (auto socket = std::move(mStreamSocket)) {
                // The delegate is cleared before close(), so that closing can't call back into a
                // centre that is being destroyed.
                socket->setDelegate(nullptr);
                socket->close();
            }
            mSession.reset();
        };
        // A task from perform() holds a strong reference while it runs, so the last one can be
        // dropped on the network thread itself. A thread can't wait for or join itself, so this
        // branch tears down directly and only cancels.
        if (pf::Thread::current() == mNetworkThread) {
            teardown();
            mNetworkThread->cancel();
        } else {
            pf::performOnThread(mNetworkThread, teardown, true);
            mNetworkThread->cancel();
            mNetworkThread->join();
        }
    }
    // Taken only after the join: holding it while waiting would deadlock if the network thread
    // were itself waiting for the class lock.
    pf::LockGuard guard(pf::ClassLock<NFNetworkCenter>::mutex());
    singleton().gate.release();
}

void NFNetworkCenter::start() {
    std::weak_ptr<NFNetworkCenter> weak = shared();
    // The thread holds the centre weakly and only for the length of networkRoutine(); a strong
    // capture would keep the centre alive as long as its run loop.
    mNetworkThread = pf::Thread::create([weak] {
        if (auto center = weak.lock()) center->networkRoutine();
        pf::RunLoop::current()->run();
    });
    // Bound before the thread starts, because networkRoutine() checks the sequence in its first
    // line.
    mNetworkThreadChecker.bindTo(mNetworkThread);
    mNetworkThread->setName("com.kemmo.network");
    mNetworkThread->setPriority(0.5);
    mNetworkThread->start();
    perform([](NFNetworkCenter& center) { center.setupNetworkCenter(); });
}

// Queues fn without waiting. The weak reference means that queued work doesn't keep the centre
// alive: what is still queued when the centre goes is skipped.
void NFNetworkCenter::perform(std::function<void(NFNetworkCenter&)> fn) {
    std::weak_ptr<NFNetworkCenter> weak = shared();
    pf::performOnThread(
        mNetworkThread,
        [weak, fn = std::move(fn)] {
            if (auto center = weak.lock()) fn(*center);
        },
        false);
}

// Capturing this and fn by reference works because the call blocks until fn has run; the caller
// must hold the centre meanwhile.
void NFNetworkCenter::performAndWait(const std::function<void(NFNetworkCenter&)>& fn) {
    pf::performOnThread(
        mNetworkThread, [this, &fn] { fn(*this); }, true);
}

// --- Public calls: handed to the network thread in call order, never waiting.

void NFNetworkCenter::connect() {
    perform([](NFNetworkCenter& c) { c.doConnect(); });
}

void NFNetworkCenter::disconnect() {
    perform([](NFNetworkCenter& c) { c.doDisconnectManually(); });
}

void NFNetworkCenter::signUpWithAuthorizationInfo(const std::shared_ptr<pf::Dictionary>& info) {
    perform([info](NFNetworkCenter& c) { c.doSignUpWithAuthorizationInfo(info); });
}

void NFNetworkCenter::signInWithAuthorizationInfo(const std::shared_ptr<pf::Dictionary>& info) {
    perform([info](NFNetworkCenter& c) { c.doSignInWithAuthorizationInfo(info); });
}

void NFNetworkCenter::checkAccount(const std::optional<std::string>& account,
                                   const std::optional<std::string>& nickName) {
    auto info = pf::MutableDictionary::create();
    if (account) info->setObject(pf::String::create(*account), "KMAccount");
    if (nickName) info->setObject(pf::String::create(*nickName), "username");
    // The network thread gets its own copy, not the mutable dictionary. A missing account or nick
    // name leaves its key out.
    std::shared_ptr<pf::Dictionary> frozen = std::static_pointer_cast<pf::Dictionary>(info->copy());
    perform([frozen](NFNetworkCenter& c) { c.doCheckAccount(frozen); });
}

void NFNetworkCenter::retrievePasswordByAccount(const std::optional<std::string>& account) {
    perform([account](NFNetworkCenter& c) { c.doRetrievePasswordByAccount(account); });
}

void NFNetworkCenter::checkVersion() {
    perform([](NFNetworkCenter& c) { c.doCheckVersion(); });
}

void NFNetworkCenter::signOut() {
    perform([](NFNetworkCenter& c) { c.doSignOut(); });
}

void NFNetworkCenter::sendPacket(const std::shared_ptr<ZRPacketSendBase>& packet) {
    perform([packet](NFNetworkCenter& c) { c.doSendPacket(packet); });
}

// --- Network thread

void NFNetworkCenter::networkRoutine() {
    PF_CHECK_SEQUENCE(mNetworkThreadChecker);
    std::weak_ptr<NFNetworkCenter> weak = shared();
    // A first fire date in the past: the first tick comes at once, then every 5 seconds.
    mTimer = pf::Timer::create(pf::Clock::currentTime() - kTickInterval, kTickInterval, true, [weak](pf::Timer&) {
        if (auto center = weak.lock()) center->checkRoutine();
    });
    pf::RunLoop::current()->addTimer(mTimer, pf::kRunLoopCommonModes);
}

void NFNetworkCenter::setupNetworkCenter() {
    PF_CHECK_SEQUENCE(mNetworkThreadChecker);
    if (!mInternetReachability) {
        mInternetReachability = NFReachability::initForInternetConnection();
        if (mInternetReachability) mInternetReachability->setDelegate(shared());
    }
    if (mInternetReachability) mInternetReachability->startNotifier();
}

void NFNetworkCenter::checkRoutine() {
    PF_CHECK_SEQUENCE(mNetworkThreadChecker);
    // After a manual disconnect the tick does nothing at all: no time-outs, heartbeats or
    // reconnection, until doConnect() clears the flag.
    if (mDisconnectedManually) return;
    auto keep = shared();
    // The local copies of session and socket keep each object alive while its own method runs,
    // even if the member is reset meanwhile.
    if (auto session = mSession) {
        // A session that has signed out is dropped together with its connection; with no session,
        // later ticks open no new socket.
        if (session->checkRoutine() == NFSession::kStateSignedOut) {
            mSession.reset();
            doDisconnect();
        }
    }
    if (auto socket = mStreamSocket) {
        const NFStreamSocket::TimeoutResult result = socket->checkTimeout();
        if (result == NFStreamSocket::kTimeoutHeartbeatDue) {
            if (mSession) mSession->heartbeat();
        } else if (result == NFStreamSocket::kTimeoutGiveUp) {
            doDisconnect();
        }
    }
    if (!mStreamSocket) {
        // Counts time without a socket, starting in the same tick that gave one up. From 0, six
        // ticks reach 30, which is not enough; the seventh makes 35 and reconnects. doConnect()
        // sets the count back to 0 if there is a session.
        mIdleTimeInterval += kTickInterval;
        if (mIdleTimeInterval > kReconnectAfter) doConnect();
    }
}

void NFNetworkCenter::reachabilityDidChangeStatus(const std::shared_ptr<NFReachability>&, std::int32_t status) {
    PF_CHECK_SEQUENCE(mNetworkThreadChecker);
    // A network that comes back doesn't undo a manual disconnect.
    if (status <= 0 || mDisconnectedManually)
        doDisconnect();
    else
        doConnect();
}

void NFNetworkCenter::doConnect() {
    PF_CHECK_SEQUENCE(mNetworkThreadChecker);
    // Returns before the manual flag is cleared, so a connect() without a session leaves a manual
    // disconnect in force.
    if (!mSession) return;
    mDisconnectedManually = false;
    mIdleTimeInterval = 0;
    // A socket that is open or still connecting is kept; a heartbeat is asked for instead of a
    // second connection.
    if (mStreamSocket) {
        mSession->heartbeat();
        return;
    }
    auto socket = NFStreamSocket::create();
    socket->setDelegate(shared());
    // Stored before connecting, because the delegate methods ignore a socket that is not the
    // current one.
    mStreamSocket = socket;
    const auto environment = ZRCoreServices::networkEnvironment();
    if (!socket->connectToHost(environment->serverHost(), environment->serverPort())) {
        // A socket that could not even start connecting is dropped at once, so the reconnect count resumes.
        if (mStreamSocket == socket) mStreamSocket.reset();
    }
}

void NFNetworkCenter::doDisconnect() {
    PF_CHECK_SEQUENCE(mNetworkThreadChecker);
    // The member still names the socket during close(), so a close report made from inside it
    // passes the check in streamSocketDidClose(). The local copy keeps the socket alive when that
    // method resets the member.
    if (auto socket = mStreamSocket) socket->close();
    mStreamSocket.reset();
}

void NFNetworkCenter::doDisconnectManually() {
    PF_CHECK_SEQUENCE(mNetworkThreadChecker);
    doDisconnect();
    mDisconnectedManually = true;
}

void NFNetworkCenter::setupSessionWithAuthorizationInfo(const std::shared_ptr<pf::Dictionary>& info) {
    PF_CHECK_SEQUENCE(mNetworkThreadChecker);
    // The same authorization info reuses the session; different info signs the old session out
    // first, which also gives up its socket, so the new session starts on a new connection.
    if (mSession && !pf::isEqual(std::static_pointer_cast<pf::Object>(mSession->authorizationInfo()),
                                 std::static_pointer_cast<pf::Object>(info)))
        doSignOut();
    if (!mSession) mSession = NFSession::initWithAuthorizationInfo(info);
    // An open socket sends no further open event, so the session is given it here; otherwise it
    // gets it from streamSocketDidOpen().
    if (mStreamSocket && mStreamSocket->isConnected())
        mSession->streamSocketDidOpen(mStreamSocket);
    else
        doConnect();
}

void NFNetworkCenter::doSignUpWithAuthorizationInfo(const std::shared_ptr<pf::Dictionary>& info) {
    PF_CHECK_SEQUENCE(mNetworkThreadChecker);
    setupSessionWithAuthorizationInfo(info);
    mSession->signUp();
}

void NFNetworkCenter::doSignInWithAuthorizationInfo(const std::shared_ptr<pf::Dictionary>& info) {
    PF_CHECK_SEQUENCE(mNetworkThreadChecker);
    setupSessionWithAuthorizationInfo(info);
    mSession->signIn();
}

void NFNetworkCenter::doCheckAccount(const std::shared_ptr<pf::Dictionary>& info) {
    PF_CHECK_SEQUENCE(mNetworkThreadChecker);
    // Unlike sign-in, an account check starts over each time: doSignOut() clears session and
    // socket, so doConnect() opens a new one for the new session.
    doSignOut();
    mSession = NFSession::initWithAuthorizationInfo(info);
    doConnect();
    mSession->checkAccount();
}

void NFNetworkCenter::doRetrievePasswordByAccount(const std::optional<std::string>& account) {
    PF_CHECK_SEQUENCE(mNetworkThreadChecker);
    doSignOut();
    auto info = pf::MutableDictionary::create();
    if (account) info->setObject(pf::String::create(*account), "KMAccount");
    mSession = NFSession::initWithAuthorizationInfo(info);
    doConnect();
    mSession->retrievePassword();
}

void NFNetworkCenter::doCheckVersion() {
    PF_CHECK_SEQUENCE(mNetworkThreadChecker);
    if (mSession) mSession->checkVersion();
}

void NFNetworkCenter::doSignOut() {
    PF_CHECK_SEQUENCE(mNetworkThreadChecker);
    // Moved out of the member first, so that anything reaching the centre during signOut() finds
    // no current session.
    if (auto session = std::move(mSession)) {
        mSession.reset();
        session->signOut();
    }
    // From here the old socket is no longer current: its late close report is ignored, so it
    // neither posts a lost connection nor disturbs a socket opened within that second. The delayed
    // block keeps it alive until then.
    if (auto socket = std::move(mStreamSocket)) {
        mStreamSocket.reset();
        // The logout frame gets a second to leave before the socket closes.
        pf::RunLoop::current()->performAfterDelay([socket] { socket->close(); }, kCloseDelayAfterSignOut,
                                                  {pf::kRunLoopCommonModes});
    }
}

void NFNetworkCenter::doSendPacket(const std::shared_ptr<ZRPacketSendBase>& packet) {
    PF_CHECK_SEQUENCE(mNetworkThreadChecker);
    // Null and key packets are dropped without a reply.
    if (!packet || packet->isKey()) return;
    // A session that signed itself out waits only for the tick that drops it: requests meanwhile are answered
    // as if there were no session, instead of waiting in a queue that is about to be dropped.
    if (mSession && mSession->state() != NFSession::kStateSignedOut) {
        // With no connection, not even one being made, the request is answered at once: it would only wait for its
        // time-out, and the person who started it is told now that the app is not connected.
        if (mStreamSocket)
            mSession->sendPacket(packet);
        else
            mSession->handleNotConnectedPacket(packet);
        return;
    }
    if (auto reply =
            ZRPacketRegistry::replyWithStatusCode(packet->commandId(), ZRPacketRecvBase::kLocalFailureStatus, packet)) {
        // Both values are set before posting, so that receivers of the notification can read the
        // request and the reason from the reply.
        reply->setOutPacket(packet);
        // Without a session nothing connects: the person is told the app is not connected, as with no socket.
        reply->setNotConnected(true);
        reply->postNotification();
    }
}

void NFNetworkCenter::streamSocketDidOpen(const std::shared_ptr<NFStreamSocket>& socket) {
    PF_CHECK_SEQUENCE(mNetworkThreadChecker);
    if (socket != mStreamSocket) return;
    if (mSession) mSession->streamSocketDidOpen(socket);
}

void NFNetworkCenter::streamSocketDidClose(const std::shared_ptr<NFStreamSocket>& socket) {
    PF_CHECK_SEQUENCE(mNetworkThreadChecker);
    if (socket != mStreamSocket) return;
    // Worked out now, while the session still knows its socket; the main queue runs the block
    // later. It is false for a socket the session never took over, such as a refused connection,
    // and then no lost connection is posted.
    const bool wasOpen = mSession && mSession->streamSocket() == socket;
    pf::DispatchQueue::main()->async([wasOpen] {
        if (auto hub = ZRCoreServices::clientHub()) hub->setCurrentUserUnauthorized();
        if (wasOpen) pf::NotificationCenter::defaultCenter().postNotification(kConnectionLostNotification);
    });
    // Reset before the waiting packets are failed, so the centre already counts as unconnected
    // while they are answered.
    mStreamSocket.reset();
    // A lost connection, or one that could not be made (refused): nothing the session waits for can be answered
    // any more, so it is answered now, not at its time-out.
    if (auto session = mSession) {
        session->streamSocketDidClose(socket);
        session->failWaitingPackets();
    }
}

void NFNetworkCenter::streamSocketDidReadCache(const std::shared_ptr<NFStreamSocket>& socket, NFReadCache& cache) {
    PF_CHECK_SEQUENCE(mNetworkThreadChecker);
    if (socket != mStreamSocket || !mSession) return;
    // Holds the session while it works through the bytes, in case handling them leads to mSession
    // being reset.
    auto session = mSession;
    session->streamSocketDidReadCache(socket, cache);
}

void NFNetworkCenter::streamSocketDidWritePacket(const std::shared_ptr<NFStreamSocket>& socket,
                                                 const std::shared_ptr<ZRPacketSendBase>& packet) {
    PF_CHECK_SEQUENCE(mNetworkThreadChecker);
    if (socket != mStreamSocket || !mSession) return;
    auto session = mSession;
    session->streamSocketDidWritePacket(socket, packet);
}
