/*
 * Runs one user's conversation with the server over a stream socket: signing in and out, queueing
 * requests, matching answers and announcing results. A request enters through sendPacket(), waits
 * in mUnsentPackets until it can be written, and moves to mRoutingPackets if it expects an answer.
 * Incoming frames go through decodeFrame(), which finds the waiting request and passes both to
 * handleInPacket(); timeouts and lost connections take the same path with a locally made reply.
 * mState decides whether packets needing authorization may go out, and mType whether a new
 * connection signs in by itself. The methods that check mThreadChecker must run on one sequence.
 */
#include "core/network/NFSession.h"
#include "core/packets/ZRCommand.h"
#include "core/packets/ZRStatus.h"

#include "codecs/json/JSONCodec.h"
#include "core/network/NFReadCache.h"
#include "core/network/NFStreamSocket.h"
#include "core/packets/ZRPacketAutoLoginSend.h"
#include "core/packets/ZRPacketCheckAccountSend.h"
#include "core/packets/ZRPacketCheckUserSend.h"
#include "core/packets/ZRPacketCheckVersionSend.h"
#include "core/packets/ZRPacketHeartbeatSend.h"
#include "core/packets/ZRPacketLoginSend.h"
#include "core/packets/ZRPacketLogoutSend.h"
#include "core/packets/ZRPacketRecvBase.h"
#include "core/packets/ZRPacketRegisterSend.h"
#include "core/packets/ZRPacketRegistry.h"
#include "core/packets/ZRPacketRetrievePasswordSend.h"
#include "core/packets/ZRPacketThirdPartyLoginSend.h"
#include "core/packets/ZRPacketValues.h"
#include "core/services/ZRAlertInterface.h"
#include "core/services/ZRClientHubInterface.h"
#include "core/services/ZRCoreServices.h"
#include "platform/base/Clock.h"
#include "platform/base/DispatchQueue.h"
#include "platform/base/SequenceChecker.h"
#include "platform/base/Thread.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Logger.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PlatformJson.h"
#include "platform/foundation/String.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Uuid.h"

#include <algorithm>
#include <vector>

namespace {

constexpr std::uint32_t kLargestRequestId = 2147483647u;
// Shared by all sessions in the process, so a new session carries on the numbering instead of
// starting over.
std::uint32_t gNextRequestId = NFSession::kFirstRequestId;

bool isSignInCommand(std::uint32_t command) {
    return command == ZRCommand::Login || command == ZRCommand::Register || command == ZRCommand::AutoLogin ||
           command == ZRCommand::ThirdPartyLogin;
}

bool hasText(const std::optional<std::string>& value) {
    return value && !value->empty();
}

// An account with a password signs in with the app's own command; any other authorization is another platform's.
template <class AccountPacket>
std::shared_ptr<ZRPacketSendBase> makeSignInPacket(const std::shared_ptr<pf::Dictionary>& info,
                                                   const std::string& clientID) {
    // Both values must be present and not empty: an account with an empty password takes the
    // third-party path below.
    if (hasText(ZRPacketValues::stringForKey(info, "KMAccount")) &&
        hasText(ZRPacketValues::stringForKey(info, "KMPassword"))) {
        auto packet = AccountPacket::create();
        packet->setAuthorizationInfo(info);
        packet->setClientID(clientID);
        return packet;
    }
    auto packet = ZRPacketThirdPartyLoginSend::create();
    packet->setAuthorizationInfo(info);
    packet->setClientId(clientID);
    return packet;
}

double nowSince1970() {
    // Moves the clock's time from the reference date to the 1970 base that mLastCheckVersionTime
    // uses, so the two can be subtracted.
    return pf::Clock::currentTime() + pf::kTimeIntervalBetween1970AndReferenceDate;
}

} // namespace

std::uint32_t NFSession::nextRequestId() {
    return gNextRequestId;
}
void NFSession::setNextRequestId(std::uint32_t rid) {
    gNextRequestId = rid;
}

// Answers whether a reply class is registered for the command; it does not return the class.
bool NFSession::classForReceivedPacketWithType(std::uint32_t command) {
    return ZRPacketRegistry::hasReplyClass(command);
}

NFSession::NFSession() = default;
NFSession::~NFSession() = default;

std::shared_ptr<NFSession> NFSession::initWithAuthorizationInfo(const std::shared_ptr<pf::Dictionary>& info) {
    auto session = std::shared_ptr<NFSession>(new NFSession());
    // The session works on its own copy, or on an empty dictionary when given null, so later
    // changes to the caller's dictionary leave its entries alone.
    session->mAuthorizationInfo =
        info ? std::static_pointer_cast<pf::Dictionary>(info->copy()) : pf::Dictionary::create();
    // The time of the last version check outlives the run, so a new session does not repeat the
    // check before the interval is over.
    if (auto date = pf::as<pf::Date>(pf::UserDefaults::standard()->objectForKey(kLastCheckVersionDateKey)))
        session->mLastCheckVersionTime = date->timeIntervalSince1970();
    session->generateClientID();
    return session;
}

// Takes the first id it finds, in this order: the one already held, the file, the user defaults, a
// new random one. An id from the defaults or a new one is then written to the file, where the next
// run finds it first.
void NFSession::generateClientID() {
    PF_CHECK_SEQUENCE(mThreadChecker);
    if (!mClientID.empty()) return;
    const std::string path = pf::FileUtil::join(ZRCoreServices::libraryPath(), kDeviceIDFileName);
    // 36 is the length of a UUID as text, and only the length is checked. A file of 37 bytes, say
    // with a line break at the end, is passed over and written anew.
    if (auto stored = pf::FileUtil::readFile(path); stored && stored->size() == 36) {
        mClientID = *stored;
        return;
    }
    std::string id;
    if (auto fromDefaults = pf::UserDefaults::standard()->stringForKey(kDeviceIDDefaultsKey);
        fromDefaults && fromDefaults->utf8().size() == 36)
        id = fromDefaults->utf8();
    else
        id = pf::Uuid::randomString();
    mClientID = id;
    // The id serves this run either way; a later run that cannot read the file starts from the defaults again.
    std::string why;
    if (!pf::FileUtil::writeFileAtomically(path, id, std::nullopt, &why))
        pf::Logger::log(kSessionLogName, "The device id could not be saved to " + path + ": " + why);
}

void NFSession::signUp() {
    PF_CHECK_SEQUENCE(mThreadChecker);
    if (!mAuthorizationInfo || mAuthorizationInfo->count() == 0) return;
    // Only kTypeSignIn makes streamSocketDidOpen() sign in by itself, so a reconnect does not turn
    // a pending sign-up into a sign-in.
    mType = kTypeSignUp;
    mState = kStateSigningIn;
    auto packet = ZRPacketRegisterSend::create();
    packet->setAuthorizationInfo(mAuthorizationInfo);
    packet->setClientID(mClientID);
    sendPacket(packet);
}

void NFSession::signIn() {
    PF_CHECK_SEQUENCE(mThreadChecker);
    // Without a client id or any authorization info nothing is sent, and mType and mState keep
    // their values.
    if (mClientID.empty() || !mAuthorizationInfo || mAuthorizationInfo->count() == 0) return;
    mType = kTypeSignIn;
    mState = kStateSigningIn;
    sendPacket(makeSignInPacket<ZRPacketLoginSend>(mAuthorizationInfo, mClientID));
}

void NFSession::autoSignIn() {
    PF_CHECK_SEQUENCE(mThreadChecker);
    if (mClientID.empty()) return;
    auto hub = ZRCoreServices::clientHub();
    // The hub decides whether the stored authorization can be used. If there is no hub or it
    // refuses, the session stays as it is and no packet is queued.
    if (!hub || !hub->isValidAuthorizationInfo(mAuthorizationInfo)) return;
    mType = kTypeSignIn;
    mState = kStateSigningIn;
    sendPacket(makeSignInPacket<ZRPacketAutoLoginSend>(mAuthorizationInfo, mClientID));
}

// Asks about account and nickname in one packet when both are given, and otherwise about the one
// that is there: type 1 for an account, type 2 for a nickname. With neither, nothing is sent.
void NFSession::checkAccount() {
    PF_CHECK_SEQUENCE(mThreadChecker);
    const auto account = ZRPacketValues::stringForKey(mAuthorizationInfo, "KMAccount");
    const auto nickName = ZRPacketValues::stringForKey(mAuthorizationInfo, "username");
    if (hasText(account) && hasText(nickName)) {
        auto packet = ZRPacketCheckAccountSend::create();
        packet->setAccount(account);
        packet->setNickName(nickName);
        sendPacket(packet);
    } else if (hasText(account) || hasText(nickName)) {
        auto packet = ZRPacketCheckUserSend::create();
        packet->setType(hasText(account) ? 1 : 2);
        packet->setName(hasText(account) ? account : nickName);
        sendPacket(packet);
    }
}

void NFSession::retrievePassword() {
    PF_CHECK_SEQUENCE(mThreadChecker);
    if (!mAuthorizationInfo || mAuthorizationInfo->count() == 0) return;
    auto packet = ZRPacketRetrievePasswordSend::create();
    packet->setAccount(ZRPacketValues::stringForKey(mAuthorizationInfo, "KMAccount"));
    sendPacket(packet);
}

void NFSession::checkVersion() {
    PF_CHECK_SEQUENCE(mThreadChecker);
    sendPacket(ZRPacketCheckVersionSend::create());
}

// Flag and state are set before the waiting requests are answered. mSigningOut keeps those answers
// from starting another sign-out in handleInPacket(), and kStateSignedOut survives the failure of
// a waiting sign-in. The reference in keep holds the session through any callback that lets go of
// it.
void NFSession::signOut() {
    PF_CHECK_SEQUENCE(mThreadChecker);
    auto keep = shared();
    const bool nested = mSigningOut;
    mSigningOut = true;
    mType = kTypeNone;
    mState = kStateSignedOut;
    answerAllWaiting(false);
    // The logout goes straight to the socket, past doWritePacket(), so it gets no request id here
    // and is not put among the requests awaiting an answer. If the socket is not writable, it is
    // not sent at all.
    if (mStreamSocket && mStreamSocket->isWritable()) mStreamSocket->writePacket(ZRPacketLogoutSend::create());
    // Cleared again because answering the waiting requests may have queued new ones.
    mUnsentPackets.clear();
    mRoutingPackets.clear();
    mAuthorizationInfo = pf::Dictionary::create();
    mHeartbeat.reset();
    // A nested call puts back the true it found, so the outer sign-out keeps its protection until
    // it ends.
    mSigningOut = nested;
}

// Writes the packet at once if it may go out and nothing is queued ahead of it; otherwise it
// queues it. A packet equal to one already queued or awaiting its answer is dropped, and the
// earlier one stands for both.
void NFSession::sendPacket(const std::shared_ptr<ZRPacketSendBase>& packet) {
    PF_CHECK_SEQUENCE(mThreadChecker);
    if (!packet) return;
    auto keep = shared();
    const auto matches = [&packet](const std::shared_ptr<ZRPacketSendBase>& waiting) {
        return waiting == packet || waiting->isEqual(*packet);
    };
    const bool duplicate = std::any_of(mUnsentPackets.begin(), mUnsentPackets.end(), matches) ||
                           std::any_of(mRoutingPackets.begin(), mRoutingPackets.end(), matches);
    if (!duplicate) {
        bool written = false;
        // The queue must be empty for a direct write, or the new packet would overtake older ones.
        // With A queued, a new B goes behind it and the last line of this method tries A.
        if ((!packet->authorizationRequired() || mState == kStateSignedIn) && mUnsentPackets.empty() && mStreamSocket &&
            mStreamSocket->isWritable())
            written = doWritePacket(packet) == kWriteComplete;
        if (!written) {
            if (packet->isKey())
                mUnsentPackets.push_front(packet);
            else
                mUnsentPackets.push_back(packet);
        }
    }
    // Also runs for a duplicate, so sending the same request again gives the queue another chance
    // to move.
    if (mStreamSocket && mStreamSocket->isWritable()) writeUnsentPacket();
}

// Writes at most one packet, the head, and leaves it in place unless the write completed. A head
// that needs authorization therefore holds back those behind it until the session is signed in.
bool NFSession::writeUnsentPacket() {
    PF_CHECK_SEQUENCE(mThreadChecker);
    if (mUnsentPackets.empty()) return false;
    auto head = mUnsentPackets.front();
    if (doWritePacket(head) != kWriteComplete) return false;
    // The queue may have changed during the write, so the head is compared again; popping blindly
    // could drop a packet that was never sent.
    if (!mUnsentPackets.empty() && mUnsentPackets.front() == head) mUnsentPackets.pop_front();
    return true;
}

NFWriteResult NFSession::doWritePacket(const std::shared_ptr<ZRPacketSendBase>& packet) {
    PF_CHECK_SEQUENCE(mThreadChecker);
    if (!packet) return kWriteNothing;
    const bool authorized = packet->authorizationRequired();
    if (authorized && mState != kStateSignedIn) return kWriteNothing;
    // Packets that need authorization carry a running id, the others 0.
    packet->setRid(authorized ? gNextRequestId : 0);
    const NFWriteResult result = mStreamSocket ? mStreamSocket->writePacket(packet) : kWriteNothing;
    if (result != kWriteComplete) return result;
    // The id is used up only by a complete write: if a write with id 5 falls short, the next
    // attempt gets 5 again. After 2147483647 the count returns to kFirstRequestId, which keeps ids
    // within a signed 32-bit range.
    if (authorized) gNextRequestId = gNextRequestId >= kLargestRequestId ? kFirstRequestId : gNextRequestId + 1;
    if (packet->isResponsible()) mRoutingPackets.push_back(packet);
    return kWriteComplete;
}

void NFSession::handleTimeoutPacket(const std::shared_ptr<ZRPacketSendBase>& packet) {
    PF_CHECK_SEQUENCE(mThreadChecker);
    answerLocally(packet, false);
}

void NFSession::handleNotConnectedPacket(const std::shared_ptr<ZRPacketSendBase>& packet) {
    PF_CHECK_SEQUENCE(mThreadChecker);
    if (packet) answerLocally(packet, true);
}

// Makes a failure reply and sends it down the path of a server answer, so the requester is told in
// the same way. notConnected lets it tell a lost connection from a timeout. The reply may be null,
// which handleInPacket() treats as an unreadable answer.
void NFSession::answerLocally(const std::shared_ptr<ZRPacketSendBase>& packet, bool notConnected) {
    auto reply =
        ZRPacketRegistry::replyWithStatusCode(packet->commandId(), ZRPacketRecvBase::kLocalFailureStatus, packet);
    if (reply) {
        reply->setOutPacket(packet);
        reply->setNotConnected(notConnected);
    }
    handleInPacket(reply, packet);
}

void NFSession::failWaitingPackets() {
    PF_CHECK_SEQUENCE(mThreadChecker);
    auto keep = shared();
    answerAllWaiting(true);
}

void NFSession::answerAllWaiting(bool notConnected) {
    // Every waiting request is answered once, unsent ones first. Answering one may sign the session out (a temporary
    // session's check), which empties the lists: both are taken first.
    auto unsent = std::move(mUnsentPackets);
    auto routing = std::move(mRoutingPackets);
    // A moved-from deque is valid but its content is unspecified, so both are emptied explicitly.
    // Requests queued while the answers run land in these lists and are not answered here.
    mUnsentPackets.clear();
    mRoutingPackets.clear();
    for (const auto& packet : unsent)
        answerLocally(packet, notConnected);
    for (const auto& packet : routing)
        answerLocally(packet, notConnected);
}

void NFSession::checkTimeoutForPackets(std::deque<std::shared_ptr<ZRPacketSendBase>>& packets) {
    PF_CHECK_SEQUENCE(mThreadChecker);
    // Answering one request may sign the session out, which empties the lists: work from a snapshot and skip
    // the requests that have left the list meanwhile.
    const std::vector<std::shared_ptr<ZRPacketSendBase>> snapshot(packets.begin(), packets.end());
    for (const auto& packet : snapshot) {
        auto at = std::find(packets.begin(), packets.end(), packet);
        if (at == packets.end()) continue;
        if (!packet->checkTimeout()) continue;
        // Removed before it is answered, so a sign-out set off by the answer cannot answer it a
        // second time.
        packets.erase(at);
        handleTimeoutPacket(packet);
    }
}

// Expired requests leave the queue before the next write, so none found expired here is sent
// afterwards. The state is read last and thus shows a sign-out that a timeout caused.
int NFSession::checkRoutine() {
    PF_CHECK_SEQUENCE(mThreadChecker);
    auto keep = shared();
    checkTimeoutForPackets(mRoutingPackets);
    checkTimeoutForPackets(mUnsentPackets);
    if (mStreamSocket && mStreamSocket->isWritable()) writeUnsentPacket();
    return mState;
}

// A queued packet that can be written takes the heartbeat's place, as it shows the connection is
// alive just as well. mHeartbeat exists from a successful sign-in until signOut().
void NFSession::heartbeat() {
    PF_CHECK_SEQUENCE(mThreadChecker);
    if (writeUnsentPacket()) return;
    if (mHeartbeat) doWritePacket(mHeartbeat);
}

// Takes the earliest written request that matches and removes it, so one frame answers one
// request. Null means that no request was waiting for this frame.
std::shared_ptr<ZRPacketSendBase> NFSession::dequeueRouteingRequestForHeader(const NFPacketHeader& header) {
    PF_CHECK_SEQUENCE(mThreadChecker);
    for (auto it = mRoutingPackets.begin(); it != mRoutingPackets.end(); ++it) {
        if ((*it)->correspondsToHeader(header)) {
            auto packet = *it;
            mRoutingPackets.erase(it);
            return packet;
        }
    }
    return nullptr;
}

// Handles an answer in a fixed order: session state first, then the requester and the
// notification, and the sign-out last. packet is null for an unreadable answer, outPacket for a
// frame nobody asked for.
void NFSession::handleInPacket(const std::shared_ptr<ZRPacketRecvBase>& packet,
                               const std::shared_ptr<ZRPacketSendBase>& outPacket) {
    PF_CHECK_SEQUENCE(mThreadChecker);
    auto keep = shared();
    std::shared_ptr<ZRPacketRecvBase> reply = packet;
    // A null reply reads as status 0 here. The sign-in branch turns that into a failure; for other
    // commands the status alone does not end the session.
    std::uint32_t status = reply ? reply->status() : 0;
    // A locally made answer has no frame, so the command must come from the request; mReadHeader
    // still describes the last frame read.
    const std::uint32_t command = outPacket ? outPacket->commandId() : mReadHeader.command;
    bool signOutAfter = false;

    if (outPacket && isSignInCommand(command)) {
        if (!reply) {
            // An unreadable answer to a sign-in is a refusal: the failure is announced through a local reply, the
            // delegate hears nil.
            status = ZRPacketRecvBase::kLocalFailureStatus;
        }
        if (status == 0) {
            mState = kStateSignedIn;
            if (nowSince1970() - mLastCheckVersionTime >= kCheckVersionInterval) checkVersion();
            if (!mHeartbeat) mHeartbeat = ZRPacketHeartbeatSend::create();
        } else {
            // A sign-in that fails during signOut() must not move the state back from signed out.
            if (mState != kStateSignedOut) mState = kStateNone;
            signOutAfter = ZRStatus::endsSessionOnSignIn(status);
        }
    } else if (outPacket && outPacket->isKey() && !mSigningOut && (mState == kStateNone || mState == kStateSignedOut)) {
        // A key request other than a sign-in, answered while the session is neither signed in nor
        // signing in, ends the session whatever its status is.
        signOut();
    }

    if (reply && status == 0 && command == ZRCommand::CheckVersion) {
        // Only a readable, successful answer moves the time on, so a failed check is due again at
        // the next sign-in.
        mLastCheckVersionTime = nowSince1970();
        auto defaults = pf::UserDefaults::standard();
        defaults->setObject(pf::Date::dateWithTimeIntervalSince1970(mLastCheckVersionTime), kLastCheckVersionDateKey);
        defaults->synchronize();
    }

    if (outPacket) {
        auto request = outPacket;
        // The lambda holds the request and the reply, so both live until the main thread gets to
        // them, even if the session has gone by then.
        pf::performOnMainThread([request, reply] { request->didReceiveResponse(reply); }, false);
    }
    // An unreadable answer is announced as a local failure: whoever waits for the request's notifications hears
    // the end of it (the delegate hears nil).
    std::shared_ptr<ZRPacketRecvBase> announced = reply;
    if (!announced && outPacket) {
        announced = ZRPacketRegistry::replyWithStatusCode(command, ZRPacketRecvBase::kLocalFailureStatus, outPacket);
        if (announced) announced->setOutPacket(outPacket);
    }
    if (announced) announced->postNotification();

    // Comes last so that the requester's answer is on its way before signOut() fails the other
    // requests. During a sign-out already under way it is skipped.
    if (!mSigningOut && (signOutAfter || ZRStatus::endsSession(status))) {
        signOut();
        postSignOut(status);
    }
}

void NFSession::postSignOut(std::uint32_t status) {
    // Captures only the status and not the session, which may be gone when the block runs.
    // Observers are told first; the prompt follows only for kSignInAgain and when there is a
    // presenter.
    pf::DispatchQueue::main()->async([status] {
        pf::NotificationCenter::defaultCenter().postNotification(kDidSignOut);
        if (status != ZRStatus::kSignInAgain) return;
        if (auto alert = ZRCoreServices::alertPresenter()) {
            auto bundle = pf::Bundle::main();
            alert->showAlert(bundle->localizedString("RELOGIN_PROMPT"), "", bundle->localizedString("OK"));
        }
    });
}

void NFSession::streamSocketDidOpen(const std::shared_ptr<NFStreamSocket>& socket) {
    PF_CHECK_SEQUENCE(mThreadChecker);
    if (!socket || socket == mStreamSocket || !socket->isConnected()) return;
    // Set before autoSignIn(), whose packet is written to this very socket.
    mStreamSocket = socket;
    if (mType == kTypeSignIn) autoSignIn();
}

void NFSession::streamSocketDidClose(const std::shared_ptr<NFStreamSocket>& socket) {
    PF_CHECK_SEQUENCE(mThreadChecker);
    // A late close from a socket that has since been replaced must not cut off the current one.
    if (!socket || socket != mStreamSocket) return;
    mStreamSocket.reset();
    // Leaving the signed-in state holds back packets that need authorization until the next
    // sign-in. mType is kept, so a signed-in session signs in again when a socket opens.
    if (mState != kStateSignedOut) mState = kStateNone;
}

void NFSession::streamSocketDidReadCache(const std::shared_ptr<NFStreamSocket>& socket, NFReadCache& cache) {
    PF_CHECK_SEQUENCE(mThreadChecker);
    if (!socket || socket != mStreamSocket) return;
    // Handling a frame may release the session or the socket, so both are held until the loop has
    // ended.
    auto keep = shared();
    auto holdSocket = socket;
    while (cache.canDecode())
        decodeFrame(cache);
}

pf::Id NFSession::objectWithFrameBody(std::string_view body) {
    // One pass: the codec takes no text the platform's reader refuses, but for numbers of more than 300 digits or
    // exponents above 300, which the platform's check then decides.
    // One decoder per thread: a decoder serves one thread at a time. Like the platform's reader it shares no objects
    // between frames: its value cache stays unused.
    thread_local const std::shared_ptr<JSONDecoder> decoder = [] {
        auto made = JSONDecoder::decoder();
        if (made) made->setCachesValues(false);
        return made;
    }();
    if (pf::Id object = decoder ? decoder->objectWithUTF8String(body.data(), body.size()) : nullptr) {
        if (decoder->lastParseReadHugeNumber() && !pf::PlatformJson::isValidJSONText(body)) return nullptr;
        return object;
    }
    // The few texts the codec refuses and the platform takes (numbers that underflow, for one) are read by the
    // platform, which refuses the rest.
    return pf::PlatformJson::JSONObjectWithData(body);
}

std::shared_ptr<ZRPacketRecvBase> NFSession::decodeFrameHeader(NFReadCache& cache, NFPacketHeader& header) {
    const std::uint32_t length = cache.packetLength();
    cache.beginDecoding();
    header.length = length;
    header.command = 0;
    header.rid = 0;
    cache.parseInt32(header.command);
    cache.parseInt32(header.rid);
    std::shared_ptr<ZRPacketRecvBase> reply;
    // The frame opens with three 4-byte fields: length, command and request id. A length of 20
    // leaves a body of 8 bytes; 12 leaves none and gives a null reply, as does a body that is not
    // a JSON object.
    if (length >= 13 && ZRPacketRegistry::hasReplyClass(header.command)) {
        std::string_view body;
        if (cache.parseData(body, length - 12)) {
            auto dict = pf::as<pf::Dictionary>(objectWithFrameBody(body));
            if (dict) reply = ZRPacketRegistry::replyWithDictionary(header.command, dict);
        }
    }
    return reply;
}

// finishDecoding() must come last and run for unreadable frames too: body views point into the
// buffer until then, and without it canDecode() would stay true and the caller's loop would read
// the same frame forever.
void NFSession::decodeFrame(NFReadCache& cache) {
    auto reply = decodeFrameHeader(cache, mReadHeader);
    const NFPacketHeader header = mReadHeader;
    auto request = dequeueRouteingRequestForHeader(header);
    if (reply) reply->setOutPacket(request);
    handleInPacket(reply, request);
    cache.finishDecoding();
}

void NFSession::streamSocketDidWritePacket(const std::shared_ptr<NFStreamSocket>& socket,
                                           const std::shared_ptr<ZRPacketSendBase>& packet) {
    PF_CHECK_SEQUENCE(mThreadChecker);
    if (!socket || socket != mStreamSocket) return;
    if (packet) packet->didSendToNetwork();
    // Each finished write starts the next, so the queue drains one packet at a time without
    // waiting for checkRoutine().
    writeUnsentPacket();
}
