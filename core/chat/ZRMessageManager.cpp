/*
 * Keeps the open chat as one array, oldest first, that mixes messages with separator and hint
 * texts, and tells a delegate when it changes. loadChatRecordWithUser has to run first, because it
 * sets the peer and the window state that loading, sending and receiving rely on. A sent text is
 * put into the array, committed to the store and then handed to the network. Notifications about
 * receipts, pushes and a lost connection later change the same message objects in place and commit
 * them again. Removing a message also tidies the texts around it and the conversation tables.
 */
#include "core/chat/ZRMessageManager.h"

#include "core/chat/ChatTables.h"
#include "core/chat/ChatVideoTransfer.h"
#include "core/chat/MessagesMgr.h"
#include "core/chat/ZRChatPackets.h"
#include "core/chat/ZRMessage.h"
#include "core/model/ZRClientUser.h"
#include "core/model/ZRUser.h"
#include "core/network/NFNetworkCenter.h"
#include "core/packets/ZRResponseText.h"
#include "core/services/ZRCoreServices.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/String.h"
#include "widgets/util/AppUtils.h"
#include "widgets/util/UtilFunctions.h"

#include <algorithm>
#include <typeinfo>

namespace {

// Handed out by reference, so that shareMessageManager can fill the slot and resetShared can empty
// it.
std::shared_ptr<ZRMessageManager>& sharedSlot() {
    static std::shared_ptr<ZRMessageManager> manager;
    return manager;
}

// Unlike ZRChatTimeInterval, which answers 0, this gives no value for a time that does not parse,
// so the gap tests can tell it from a real one.
std::optional<double> secondsOf(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    auto date = AppUtils::dateFromString(*text);
    if (!date) return std::nullopt;
    return date->timeIntervalSince1970();
}

// Gives null for the separator and hint strings, which is how the loops below skip them.
std::shared_ptr<ZRMessage> asMessage(const pf::Id& item) {
    return std::dynamic_pointer_cast<ZRMessage>(item);
}

bool isText(const pf::Id& item) {
    return pf::is<pf::String>(item);
}

} // namespace

std::shared_ptr<ZRMessageManager> ZRMessageManager::shareMessageManager() {
    auto& slot = sharedSlot();
    if (!slot) {
        slot = std::shared_ptr<ZRMessageManager>(new ZRMessageManager());
        // Observing cannot move into the constructor: shared_from_this needs a shared pointer that
        // already owns the object.
        slot->observe();
    }
    return slot;
}

void ZRMessageManager::resetShared() {
    sharedSlot().reset();
}

ZRMessageManager::~ZRMessageManager() {
    for (const auto& token : mTokens)
        pf::NotificationCenter::defaultCenter().removeObserver(token);
}

void ZRMessageManager::observe() {
    auto& center = pf::NotificationCenter::defaultCenter();
    // The notification centre keeps the handlers. A strong pointer in them would keep the manager
    // alive, and its destructor, which removes the observers, would not run.
    std::weak_ptr<ZRMessageManager> weak = shared_from_this();
    auto bind = [weak](void (ZRMessageManager::*handler)(const pf::Notification&)) {
        return [weak, handler](const pf::Notification& n) {
            if (auto me = weak.lock()) (me.get()->*handler)(n);
        };
    };
    mTokens.push_back(center.addObserverForName(ZRPacketMessageReceiptRecv::kOKNotification, nullptr, nullptr,
                                                bind(&ZRMessageManager::onMessageReceiptOK)));
    mTokens.push_back(center.addObserverForName(ZRPacketMessageReceiptRecv::kFailedNotification, nullptr, nullptr,
                                                bind(&ZRMessageManager::onMessageReceiptFailed)));
    mTokens.push_back(center.addObserverForName(ZRPacketRecvMsgRecv::kGetMsgOK, nullptr, nullptr,
                                                bind(&ZRMessageManager::onReceivedMsgsOK)));
    mTokens.push_back(center.addObserverForName(kConnectionLostNotification, nullptr, nullptr,
                                                bind(&ZRMessageManager::onConnectionLost)));
}

void ZRMessageManager::reloadData() {
    if (auto d = delegate()) d->messageReloadData();
}

// Gives ids that keep rising within a run. At second 1000 the first id is 1001 and the next 1002.
// If the clock then falls back to 900, the sum is 903, which is not above 1002, so 1003 is issued.
// Wrapping past 32 bits is not handled separately.
std::uint32_t ZRMessageManager::nextMessageId() {
    const std::uint32_t me = ZRChatMyUserId();
    if (!mIssuedKnown || mIssuedFor != me) {
        // After a restart the sequence begins again, so the largest stored id of this user sets
        // the floor: with 1005 stored, second 1000 gives 1006 and not 1001. Taking the maximum
        // keeps the floor from dropping when the user changes.
        mLastIssued = std::max(mLastIssued, MessageTable::sharedInstance()->largestMsgIdSentBy(me));
        mIssuedFor = me;
        mIssuedKnown = true;
    }
    // The step through 64 bits matters because converting a double straight to a 32-bit integer it
    // does not fit is undefined.
    const auto now = static_cast<std::uint32_t>(static_cast<std::uint64_t>(pf::Date::date()->timeIntervalSince1970()));
    std::uint32_t id = (mMessageSequence + 1) + now;
    ++mMessageSequence;
    if (id <= mLastIssued) id = mLastIssued + 1;
    mLastIssued = id;
    return id;
}

void ZRMessageManager::loadChatRecordWithUser(const std::shared_ptr<ZRUser>& user, bool windowState) {
    mUser = user;
    mMessageArray.clear();
    mUserId = user ? user->userId() : 0;
    // Cleared together with the array, else the first message of the new chat would be measured
    // against a time from the previous one.
    mLastTime.reset();
    mWindowState = windowState;
    loadChatRecord();
}

// Uses the distance stored in the message, so setDistance and setHasDistance must come before this
// for a peer's message.
std::string ZRMessageManager::separatorFor(const std::shared_ptr<ZRMessage>& message) {
    return relativeTimeStringFromDateText(message->createTime().value_or("")) + " " + message->distanceForDisplay();
}

void ZRMessageManager::addMessageToArray(const std::shared_ptr<ZRMessage>& m) {
    if (!m) return;
    const std::optional<double> d = secondsOf(m->createTime());
    // The gap counts from the message that last set mLastTime, not from the previous message. With
    // a gap of G seconds, messages at 0, G-1 and G+1 give the third one a separator, though it
    // follows the second by two seconds.
    if (!mLastTime || (d && *d > *mLastTime + kSeparatorGap)) {
        // A time as far as the minutes has 16 characters and the full form 19, so a text cut at
        // the minutes gets no separator, yet it still moves mLastTime below.
        if (m->createTime() && m->createTime()->size() > 16)
            mMessageArray.push_back(pf::String::create(separatorFor(m)));
        mLastTime = d;
    }
    mMessageArray.push_back(m);
}

void ZRMessageManager::loadChatRecord() {
    std::vector<std::shared_ptr<ZRMessage>> all;
    MessagesMgr::sharedInstance()->loadAllChatMsgs(all, mUserId, mWindowState ? 1 : 0);
    const std::size_t n = all.size();
    bool firstChatJustAdded = false;
    // Starts at the newest page. The comparison comes first because the subtraction is unsigned
    // and would wrap for a short chat.
    for (std::size_t i = n > kPageSize ? n - kPageSize : 0; i < n; ++i) {
        const auto& m = all[i];
        if (mUser) {
            m->setDistance(mUser->distance());
            m->setHasDistance(mUser->hasDistance());
        }
        // Rebuilds the opening of a chat. Two first-chat videos followed by an ordinary message
        // give video, video, the WHEN_SEND hint, then the message; a single video gets the
        // HAVE_A_LOOK hint instead. The hint waits for the first ordinary message, since one video
        // may still be followed by the other.
        if (mMessageArray.size() <= 3) {
            if (m->firstChat() != 0) {
                mMessageArray.push_back(m);
                firstChatJustAdded = true;
                continue;
            }
            if (firstChatJustAdded) {
                if (mMessageArray.size() == 2)
                    mMessageArray.push_back(
                        pf::String::create(pf::localizedString("WHEN_SEND_MSG_USER_RECEIVE_VIDEO")));
                else if (mMessageArray.size() == 1)
                    mMessageArray.push_back(pf::String::create(pf::localizedString("HAVE_A_LOOK_SEND_VIDEO")));
                firstChatJustAdded = false;
            }
        }
        // A first-chat message that comes after these opening places is left out of the array.
        if (m->firstChat() == 0) addMessageToArray(m);
    }
    if (!mMessageArray.empty()) {
        if (auto last = asMessage(mMessageArray.back())) {
            // For one's own message the state tells how delivery went, so just a received one is
            // marked read.
            if (last->receiverId() == ZRChatMyUserId()) last->setState(ZRMessage::kStateRead);
            last->setUnreadCount(0);
            ZRConversationTableForWindow(last->windowState())->commitMsgWithoutChanged(last);
        }
    }
    reloadData();
}

void ZRMessageManager::loadMoreChatRecord() {
    std::vector<std::shared_ptr<ZRMessage>> all;
    MessagesMgr::sharedInstance()->loadAllChatMsgs(all, mUserId, mWindowState ? 1 : 0);
    // Separators and hints are not in the store, so they must not count when the array is compared
    // with it.
    const std::size_t shown = static_cast<std::size_t>(std::count_if(
        mMessageArray.begin(), mMessageArray.end(), [](const pf::Id& item) { return asMessage(item) != nullptr; }));
    if (all.size() <= shown) return;
    // The first r stored messages are taken as the ones not shown yet. With a page of 20, 50
    // stored and 20 shown, r is 30 and messages 10 to 29 go in front.
    const std::size_t r = all.size() - shown;
    const std::size_t start = r > kPageSize ? r - kPageSize : 0;
    std::vector<pf::Id> front;
    std::optional<double> blockTime;
    for (std::size_t i = start; i < r; ++i) {
        const auto& m = all[i];
        // The failed state is set on the loaded object and is not committed here.
        if (m->state() == ZRMessage::kStateSending) m->setState(ZRMessage::kStateFailed);
        const std::optional<double> d = secondsOf(m->createTime());
        if (i == start) {
            // The block opens with a separator whatever the length of its time text. It tracks its
            // own blockTime because mLastTime belongs to the newest end of the array, where later
            // messages are added.
            front.push_back(pf::String::create(separatorFor(m)));
            blockTime = d;
        } else if (!blockTime || (d && *d > *blockTime + kSeparatorGap)) {
            if (m->createTime() && m->createTime()->size() > 16) front.push_back(pf::String::create(separatorFor(m)));
            blockTime = d;
        }
        front.push_back(m);
    }
    // The delegate is not told here, unlike after loadChatRecord.
    mMessageArray.insert(mMessageArray.begin(), front.begin(), front.end());
}

// The user passed in is the sender; the receiver and the state are left for the caller to set.
std::shared_ptr<ZRMessage> ZRMessageManager::createMessageWithUser(const std::shared_ptr<ZRUser>& user,
                                                                   const std::optional<std::string>& content,
                                                                   std::uint32_t type) {
    auto m = ZRMessage::create();
    if (user) {
        m->setSenderId(user->userId());
        m->setPeerName(user->nickName());
        m->setAvatarUrl(user->avatarURL());
        m->setDistance(user->distance());
        m->setHasDistance(user->hasDistance());
    }
    m->setCreateTime(ZRChatNowText());
    m->setMsgId(nextMessageId());
    m->setWindowState(mWindowState ? 1 : 0);
    m->setContent(content);
    m->setMsgType(type);
    return m;
}

void ZRMessageManager::sendTextMessageWithContent(const std::string& text) {
    auto m = createMessageWithUser(ZRCoreServices::currentUser(), text, ZRMessage::kTypeText);
    m->setReceiverId(mUserId);
    m->setState(ZRMessage::kStateSending);
    addMessageToArray(m);
    // Array and store both hold the message before it is sent, so a receipt that comes back at
    // once finds it.
    MessagesMgr::sharedInstance()->commitMessage(m);
    m->send();
    reloadData();
}

void ZRMessageManager::sendVideoMessage() {
    auto m = createMessageWithUser(ZRCoreServices::currentUser(), std::nullopt, ZRMessage::kTypeVideo);
    m->setReceiverId(mUserId);
    m->setState(ZRMessage::kStateSending);
    addMessageToArray(m);
    auto transfer = ChatVideoTransfer::shareTransfer();
    // A transfer that has already failed makes the message start as failed. Otherwise it stays in
    // sending, with no content yet, and is handed to the transfer; no send request is made here.
    if (transfer->state() == ChatVideoTransfer::kStateFailed) m->setState(ZRMessage::kStateFailed);
    transfer->setMessage(m);
    MessagesMgr::sharedInstance()->commitMessage(m);
    reloadData();
}

// Shows the opening pair without storing or sending it; sendFirstChatVideo does both. The items go
// straight into the array, so no separators appear and mLastTime does not move. The order, two
// videos and then the hint, is the one loadChatRecord rebuilds.
void ZRMessageManager::creatFirstVideoChat() {
    if (mUserFirstMsg && mMyFirstMsg) {
        mUserFirstMsg.reset();
        mMyFirstMsg.reset();
    }
    auto me = ZRCoreServices::currentUser();
    mUserFirstMsg = createMessageWithUser(mUser, mUser ? mUser->videoURL() : std::nullopt, ZRMessage::kTypeVideo);
    mUserFirstMsg->setReceiverId(me ? me->userId() : 0);
    mUserFirstMsg->setFrame(mUser ? mUser->snapshotFrame() : 0);
    mUserFirstMsg->setFirstChat(1);
    // Dated one gap back, so the peer's video has an earlier time than one's own.
    mUserFirstMsg->setCreateTime(ZRChatTimeText(pf::Date::date()->timeIntervalSince1970() - kSeparatorGap));
    mMessageArray.push_back(mUserFirstMsg);
    mMyFirstMsg = createMessageWithUser(me, me ? me->videoURL() : std::nullopt, ZRMessage::kTypeVideo);
    mMyFirstMsg->setReceiverId(mUserId);
    mMyFirstMsg->setFrame(me ? me->snapshotFrame() : 0);
    mMyFirstMsg->setFirstChat(1);
    mMessageArray.push_back(mMyFirstMsg);
    mMessageArray.push_back(pf::String::create(pf::localizedString("WHEN_SEND_MSG_USER_RECEIVE_VIDEO")));
    reloadData();
}

void ZRMessageManager::sendFirstChatVideo() {
    if (mMyFirstMsg) {
        mMyFirstMsg->setState(ZRMessage::kStateSending);
        mMyFirstMsg->send();
    }
    // The peer's video is committed but not sent, as it is a local copy made from the user record.
    MessagesMgr::sharedInstance()->commitMessage(mUserFirstMsg);
    MessagesMgr::sharedInstance()->commitMessage(mMyFirstMsg);
    // The array still holds the messages it was given, so a later receipt can find one's own by
    // its id.
    mUserFirstMsg.reset();
    mMyFirstMsg.reset();
}

void ZRMessageManager::removeMessage(const std::shared_ptr<ZRMessage>& m) {
    if (!m) return;
    auto it = std::find(mMessageArray.begin(), mMessageArray.end(), pf::Id(m));
    const bool found = it != mMessageArray.end();
    const std::size_t index = found ? static_cast<std::size_t>(it - mMessageArray.begin()) : 0;
    const bool isLast = found && index + 1 == mMessageArray.size();
    // When the newest message goes, the nearest message before it is committed to the conversation
    // table in its place. The loop runs down from index - 1 to 0 and passes over texts.
    if (isLast) {
        for (std::size_t i = index; i-- > 0;) {
            if (auto previous = asMessage(mMessageArray[i])) {
                ZRConversationTableForWindow(previous->windowState())->commitMessage(previous);
                break;
            }
        }
    }
    // A separator must not be left without messages under it. Removing m from A, text, m, text, B
    // drops the upper text and leaves A, text, B; for the last message the text above it goes.
    // First-chat messages are exempt, since the text beside them may be a hint. The index test
    // guards index - 1, and not being last guards index + 1.
    if (found && m->firstChat() == 0 && index > 0) {
        if (isLast && isText(mMessageArray[index - 1])) {
            mMessageArray.erase(mMessageArray.begin() + static_cast<std::ptrdiff_t>(index - 1));
        } else if (!isLast && isText(mMessageArray[index - 1]) && isText(mMessageArray[index + 1])) {
            mMessageArray.erase(mMessageArray.begin() + static_cast<std::ptrdiff_t>(index - 1));
        }
    }
    MessagesMgr::sharedInstance()->deleteMessage(m);
    // The array still contains the message here, so a size of 1 means it was the last item left,
    // its separator having gone above. The conversation is then deleted from both tables.
    if (mMessageArray.size() <= 1) {
        MessageTable::sharedInstance()->deleteMessagesWithId(m, mWindowState);
        ZRConversationTableForWindow(mWindowState ? 1 : 0)->deleteMessage(m);
    }
    // Searched again because erasing a text above shifts the message and invalidates the first
    // iterator.
    auto again = std::find(mMessageArray.begin(), mMessageArray.end(), pf::Id(m));
    if (again != mMessageArray.end()) mMessageArray.erase(again);
    reloadData();
}

void ZRMessageManager::onReceivedMsgsOK(const pf::Notification& notification) {
    auto push = std::dynamic_pointer_cast<ZRPacketRecvMsgRecv>(notification.object());
    if (!push) return;
    const std::uint32_t me = ZRChatMyUserId();
    for (const auto& m : push->aryMsgs()) {
        // Messages from other peers are already stored by the packet and do not belong in the open
        // chat.
        if (m->receiverId() != me || m->senderId() != mUserId) continue;
        // Compares sender and id, not pointers, because a message delivered again arrives as a new
        // object.
        const bool shown = std::any_of(mMessageArray.begin(), mMessageArray.end(),
                                       [&](const pf::Id& item) { return item && item->isEqual(*m); });
        if (shown) continue;
        if (mMessageArray.size() >= 3 && m->firstChat() != 0) return;
        addMessageToArray(m);
    }
    reloadData();
}

void ZRMessageManager::onMessageReceiptOK(const pf::Notification& notification) {
    auto receipt = std::dynamic_pointer_cast<ZRPacketMessageReceiptRecv>(notification.object());
    const std::uint32_t id = receipt ? receipt->messageId() : 0;
    const std::uint32_t me = ZRChatMyUserId();
    for (const auto& item : mMessageArray) {
        auto m = asMessage(item);
        // Ids are issued per sender, so the id alone could also match a message of the peer.
        if (m && m->senderId() == me && m->msgId() == id) {
            m->setState(ZRMessage::kStateDelivered);
            MessagesMgr::sharedInstance()->commitMessage(m);
        }
    }
    // Told even when no item matched, as the receipt may belong to another chat.
    if (auto d = delegate()) d->messageReceipt(true);
}

void ZRMessageManager::onConnectionLost(const pf::Notification& /*notification*/) {
    const std::uint32_t me = ZRChatMyUserId();
    bool failed = false;
    for (std::size_t i = mMessageArray.size(); i-- > 0;) {
        auto m = asMessage(mMessageArray[i]);
        if (!m || m->senderId() != me || m->state() != ZRMessage::kStateSending) continue;
        // Tests whether the content begins with "http". A video without such an address is still
        // uploading and has not been sent, so it stays in sending; a text counts as sent.
        const bool left = m->msgType() != ZRMessage::kTypeVideo || m->content().value_or("").rfind("http", 0) == 0;
        if (!left) continue;
        m->setState(ZRMessage::kStateFailed);
        m->setFailureText(pf::localizedString("NOT_CONNECTED"));
        MessagesMgr::sharedInstance()->commitMessage(m);
        failed = true;
    }
    // Without a changed message the delegate hears nothing, while onMessageReceiptFailed reports
    // the receipt in either case.
    if (failed)
        if (auto d = delegate()) {
            d->messageReceipt(false);
            d->messagesDidFail(pf::localizedString("NOT_CONNECTED"));
        }
}

void ZRMessageManager::onMessageReceiptFailed(const pf::Notification& notification) {
    // The failed mark says why when it is tapped: no connection, no answer, or the server's text.
    const std::string why = ZRFailureText(notification.object());
    bool failed = false;
    for (std::size_t i = mMessageArray.size(); i-- > 0;) {
        auto m = asMessage(mMessageArray[i]);
        if (m && m->state() == ZRMessage::kStateSending) {
            m->setState(ZRMessage::kStateFailed);
            m->setFailureText(why);
            MessagesMgr::sharedInstance()->commitMessage(m);
            failed = true;
        }
    }
    if (auto d = delegate()) {
        d->messageReceipt(false);
        // The reason is passed on just when a message changed to failed, so a receipt that touched
        // nothing in this chat brings no failure text.
        if (failed) d->messagesDidFail(why);
    }
}
