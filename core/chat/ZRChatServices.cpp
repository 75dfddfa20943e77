/*
 * Connects the chat to the core: the packet registry learns how to build receipts and message
 * pushes, and the client hub gets a stateless adapter that forwards its database calls to the
 * chat's shared objects. A receipt has two builders, one reading a server dictionary and one
 * making a reply from a status and the request it answers. registerChat installs these, and
 * ZRResetChatSingletons drops the shared objects behind the adapter.
 */
#include "core/chat/ZRChatServices.h"

#include "core/chat/ChatTables.h"
#include "core/chat/MessagesMgr.h"
#include "core/chat/ZRChatPackets.h"
#include "core/chat/ZRPacketSendMessageSend.h"
#include "core/client/ZRMessageDatabaseInterface.h"
#include "core/packets/ZRCommand.h"
#include "core/packets/ZRPacketRegistry.h"
#include "core/services/ZRCoreServices.h"

namespace {

// The chat database as the client hub and the signed-in user's set-up see it.
class ChatDatabase : public ZRMessageDatabaseInterface {
public:
    void closeDatabase() override { DBMsgMgr::sharedInstance()->closeDatabase(); }
    void setupDatabase() override { DBMsgMgr::sharedInstance()->setupDatabase(); }
    std::uint32_t updateUnreadMsgCount() override { return LatestMsgTable::sharedInstance()->updateUnreadMsgCount(); }
    // The two counts come from different tables: the update asks LatestMsgTable, this one asks
    // FindLatesMsgTable.
    std::uint32_t findUnreadMsgCount() override {
        return static_cast<std::uint32_t>(FindLatesMsgTable::sharedInstance()->unreadMsgCount());
    }
};

std::shared_ptr<ZRPacketRecvBase> receiptWithDictionary(const std::shared_ptr<pf::Dictionary>& dict) {
    return ZRPacketRecvBase::createWithDictionary<ZRPacketMessageReceiptRecv>(dict);
}

// A local reply names the message of the request it answers.
std::shared_ptr<ZRPacketRecvBase> receiptWithStatus(std::uint32_t status,
                                                    const std::shared_ptr<ZRPacketSendBase>& request) {
    // Stays 0 when the request is neither of the two classes tested below.
    std::uint32_t messageId = 0;
    if (auto message = std::dynamic_pointer_cast<ZRPacketSendMessageSend>(request))
        messageId = message->msgId();
    else if (auto receipt = std::dynamic_pointer_cast<ZRPacketMessageReceiptSend>(request))
        messageId = receipt->messageId();
    return ZRPacketMessageReceiptRecv::localReply(status, messageId);
}

} // namespace

void ZRChatServices::registerChat() {
    // Both commands share the same two builders, so a local reply carries its message id whichever
    // of them it answers.
    ZRPacketRegistry::registerReplyClass(ZRCommand::Message, receiptWithDictionary, receiptWithStatus);
    ZRPacketRegistry::registerReplyClass(ZRCommand::MessageReceipt, receiptWithDictionary, receiptWithStatus);
    ZRPacketRegistry::registerReplyClass<ZRPacketRecvMsgRecv>(ZRCommand::MessagePush);
    ZRCoreServices::setMessageDatabase(std::make_shared<ChatDatabase>());
}

// The shared ZRMessageManager is not among these; its own resetShared clears it.
void ZRResetChatSingletons() {
    DBMsgMgr::resetSharedInstance();
    MessageTable::resetSharedInstance();
    LatestMsgTable::resetSharedInstance();
    FindLatesMsgTable::resetSharedInstance();
    MessagesMgr::resetSharedInstance();
}
