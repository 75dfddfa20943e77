#include "core/chat/ZRChatServices.h"

#include "core/chat/ChatTables.h"
#include "core/chat/MessagesMgr.h"
#include "core/chat/ZRChatPackets.h"
#include "core/chat/ZRPacketSendMessageSend.h"
#include "core/client/ZRClientServices.h"
#include "core/client/ZRMessageDatabaseInterface.h"
#include "core/packets/ZRCommand.h"
#include "core/packets/ZRPacketRegistry.h"
#include "core/services/ZRMessageSoundInterface.h"
#include "core/services/ZRServiceSlot.h"

namespace {

struct Registry {
    ZRServiceSlot<std::shared_ptr<ZRMessageSoundInterface>> sound;
    ZRServiceSlot<std::shared_ptr<ZRVideoTransferItemFactory>> items;
    ZRServiceSlot<std::shared_ptr<ZRPictureCodec>> codec;
};

Registry& registry() {
    static Registry* r = new Registry;
    return *r;
}

// The chat database as the client hub and the signed-in user's set-up see it.
class ChatDatabase : public ZRMessageDatabaseInterface {
public:
    void closeDatabase() override { DBMsgMgr::sharedInstance()->closeDatabase(); }
    void setupDatabase() override { DBMsgMgr::sharedInstance()->setupDatabase(); }
    std::uint32_t updateUnreadMsgCount() override { return LatestMsgTable::sharedInstance()->updateUnreadMsgCount(); }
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
    std::uint32_t messageId = 0;
    if (auto message = std::dynamic_pointer_cast<ZRPacketSendMessageSend>(request))
        messageId = message->msgId();
    else if (auto receipt = std::dynamic_pointer_cast<ZRPacketMessageReceiptSend>(request))
        messageId = receipt->messageId();
    return ZRPacketMessageReceiptRecv::localReply(status, messageId);
}

} // namespace

std::shared_ptr<ZRMessageSoundInterface> ZRChatServices::messageSound() {
    return registry().sound.get();
}
void ZRChatServices::setMessageSound(std::shared_ptr<ZRMessageSoundInterface> sound) {
    registry().sound.set(std::move(sound));
}
std::shared_ptr<ZRVideoTransferItemFactory> ZRChatServices::transferItemFactory() {
    return registry().items.get();
}
void ZRChatServices::setTransferItemFactory(std::shared_ptr<ZRVideoTransferItemFactory> factory) {
    registry().items.set(std::move(factory));
}
std::shared_ptr<ZRPictureCodec> ZRChatServices::pictureCodec() {
    return registry().codec.get();
}
void ZRChatServices::setPictureCodec(std::shared_ptr<ZRPictureCodec> codec) {
    registry().codec.set(std::move(codec));
}

void ZRChatServices::registerChat() {
    ZRPacketRegistry::registerReplyClass(ZRCommand::Message, receiptWithDictionary, receiptWithStatus);
    ZRPacketRegistry::registerReplyClass(ZRCommand::MessageReceipt, receiptWithDictionary, receiptWithStatus);
    ZRPacketRegistry::registerReplyClass<ZRPacketRecvMsgRecv>(ZRCommand::MessagePush);
    ZRClientServices::setMessageDatabase(std::make_shared<ChatDatabase>());
}

void ZRChatServices::reset() {
    registry().sound.reset();
    registry().items.reset();
    registry().codec.reset();
}

void ZRResetChatSingletons() {
    DBMsgMgr::resetSharedInstance();
    MessageTable::resetSharedInstance();
    LatestMsgTable::resetSharedInstance();
    FindLatesMsgTable::resetSharedInstance();
    MessagesMgr::resetSharedInstance();
}
