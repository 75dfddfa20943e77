/*
 * Applies two kinds of incoming chat packets to the local store. A receipt settles the state of
 * the user's outgoing messages; a message packet is parsed, stored on the main thread in one
 * transaction and then answered with a receipt for each stored message. Storing comes before
 * acknowledging, so a message that could not be saved is not reported as received. Sound and
 * vibration follow only when the batch brought something new.
 */
#include "core/chat/ZRChatPackets.h"

#include "core/chat/ChatTables.h"
#include "core/chat/MessagesMgr.h"
#include "core/chat/ZRChatServices.h"
#include "core/chat/ZRMessage.h"
#include "core/chat/ZRPacketSendMessageSend.h"
#include "core/network/NFNetworkCenter.h"
#include "core/services/ZRCoreServices.h"
#include "core/services/ZRMessageSoundInterface.h"
#include "core/settings/ZRUserDefaultsManager.h"
#include "platform/foundation/Array.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Number.h"
#include "platform/foundation/String.h"

// Builds a reply from a status and an id without parsing a dictionary; the store is not touched
// here.
std::shared_ptr<ZRPacketMessageReceiptRecv> ZRPacketMessageReceiptRecv::localReply(std::uint32_t status,
                                                                                   std::uint32_t messageId) {
    auto reply = createWithStatusCode<ZRPacketMessageReceiptRecv>(status);
    reply->mMessageId = messageId;
    return reply;
}

bool ZRPacketMessageReceiptRecv::initWithDictionary(const std::shared_ptr<pf::Dictionary>& dict) {
    if (!ZRPacketRecvBase::initWithDictionary(dict)) return false;
    if (const auto& response = responseDictionary()) {
        auto msgId = response->objectForKey("msgId");
        // The id is accepted as a number or as text, so 42 and "42" give the same id. Anything
        // else leaves mMessageId as it was.
        if (pf::is<pf::Number>(msgId) || pf::is<pf::String>(msgId))
            mMessageId = static_cast<std::uint32_t>(msgId->integerValue());
        auto sendTime = response->objectForKey("sendTime");
        if (pf::is<pf::String>(sendTime)) mSendTime = sendTime->stringValue();
    }
    // An id of 0 names no message, so such a receipt still parses but changes nothing.
    if (mMessageId != 0) ZRCoreServices::applyOnMainThread([this] { applyToStore(); });
    return true;
}

void ZRPacketMessageReceiptRecv::applyToStore() const {
    auto table = MessageTable::sharedInstance();
    std::vector<std::shared_ptr<ZRMessage>> messages;
    table->loadOutgoingMessages(messages, mMessageId);
    // Only a well-formed time replaces the stored creation time.
    const bool wellFormedTime = mSendTime && ZRChatTimeInterval(mSendTime) != 0;
    for (const auto& message : messages) {
        // Status 0 means delivered; any other status, for example 3, marks the message failed.
        message->setState(status() == 0 ? ZRMessage::kStateDelivered : ZRMessage::kStateFailed);
        if (wellFormedTime) message->setCreateTime(mSendTime);
        // Goes to the messages table directly, leaving the conversation row alone;
        // MessagesMgr::loadAllLatestMsgs picks up the new state from here.
        table->commitMessage(message);
    }
}

bool ZRPacketRecvMsgRecv::initWithDictionary(const std::shared_ptr<pf::Dictionary>& dict) {
    if (!ZRPacketRecvBase::initWithDictionary(dict)) return false;
    // Only a starting capacity; longer lists are taken in full.
    mAryMsgs.reserve(20);
    if (const auto& response = responseDictionary()) {
        if (auto list = pf::as<pf::Array>(response->objectForKey("msgList"))) {
            // Read once, so all messages of a packet share the same arrival time.
            const std::string arrival = ZRChatNowText();
            for (std::size_t i = 0; i < list->count(); ++i) {
                auto entry = pf::as<pf::Dictionary>(list->objectAtIndex(i));
                if (!entry) continue;
                auto message = ZRMessage::initWithDictionary(entry);
                // Without a sender and an id the message can be neither stored by its key nor acknowledged.
                if (message->senderId() == 0 || message->msgId() == 0) continue;
                // The time of arrival replaces the server's time.
                message->setCreateTime(arrival);
                mAryMsgs.push_back(std::move(message));
            }
        }
    }
    if (mAryMsgs.empty()) return true;
    // Stored first; only what is stored is acknowledged.
    std::vector<std::shared_ptr<ZRMessage>> stored;
    // The block fills a local by reference and the loop below reads it, so this relies on the call
    // returning only after the block has run.
    ZRCoreServices::applyOnMainThread([&] { stored = didReceiveMessages(mAryMsgs); });
    if (auto center = NFNetworkCenter::sharedCenter()) {
        for (const auto& message : stored) {
            auto receipt = ZRPacketMessageReceiptSend::create();
            receipt->setSenderId(message->senderId());
            receipt->setMessageId(message->msgId());
            center->sendPacket(receipt);
        }
    }
    return true;
}

std::vector<std::shared_ptr<ZRMessage>>
ZRPacketRecvMsgRecv::didReceiveMessages(const std::vector<std::shared_ptr<ZRMessage>>& messages) {
    std::vector<std::shared_ptr<ZRMessage>> stored;
    bool anyNew = false;
    auto db = DBMsgMgr::sharedInstance();
    // One transaction covers the whole batch. Of three messages where one is already stored, one
    // is new and one fails to commit, two are answered as stored and two receipts go out.
    const bool committed = db->runInTransaction([&] {
        for (const auto& message : messages) {
            // A message delivered again (the server did not see its receipt) is acknowledged again, but its stored
            // row, with the time it first arrived and whether it was read, stays as it is.
            if (MessageTable::sharedInstance()->containsMessage(*message)) {
                stored.push_back(message);
                // This also covers a message listed twice in one batch: the second copy finds the
                // row the first one inserted.
                continue;
            }
            if (MessagesMgr::sharedInstance()->commitMessage(message) != ZRCommitResult::Failed) {
                stored.push_back(message);
                anyNew = true;
            }
        }
        // A single failed message does not undo the others; it is merely left out of the stored
        // list.
        return true;
    });
    // Without a commit no row is kept, so nothing may be acknowledged.
    if (!committed) stored.clear();
    pf::NotificationCenter::defaultCenter().postNotification(MessagesMgr::kUpdateLatestMsgNotification);
    // A batch of repeated messages alone is acknowledged silently.
    if (stored.empty() || !anyNew) return stored;
    auto defaults = ZRUserDefaultsManager::sharedInstance();
    auto sound = ZRCoreServices::messageSound();
    const bool voice = defaults && defaults->isVoiceEnabled();
    const bool vibrate = defaults && defaults->isVibrateEnabled();
    if (sound) {
        // One signal per batch, however many messages it holds. With sound on, the vibration
        // setting is passed along; with sound off, vibration happens alone, and with both off
        // nothing does.
        if (voice)
            sound->playMessageSound(vibrate);
        else if (vibrate)
            sound->vibrate();
    }
    return stored;
}
