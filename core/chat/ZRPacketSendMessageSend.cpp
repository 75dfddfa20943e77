/*
 * Builds the body of an outgoing chat message and of the acknowledgement for a pushed one, and
 * decides when two such requests count as the same. The fields are filled through the setters
 * first; packetBody() then turns them into a dictionary with text keys or video keys, depending on
 * the message type.
 */
#include "core/chat/ZRPacketSendMessageSend.h"

#include "core/chat/ZRMessage.h"
#include "core/packets/ZRPacketBodyList.h"
#include "platform/foundation/Literals.h"
#include "platform/foundation/MutableDictionary.h"

std::shared_ptr<ZRPacketSendMessageSend> ZRPacketSendMessageSend::create() {
    auto packet = std::shared_ptr<ZRPacketSendMessageSend>(new ZRPacketSendMessageSend());
    // The sender is read once, here, so a packet that waits keeps this id unless setSenderId()
    // replaces it.
    packet->mSenderId = ZRChatMyUserId();
    return packet;
}

std::shared_ptr<pf::Dictionary> ZRPacketSendMessageSend::packetBody() const {
    // Ids are held unsigned but written as signed 32-bit values: 2147483647 stays as it is,
    // 4294967295 goes out as -1.
    auto s32 = [](std::uint32_t v) { return static_cast<long long>(static_cast<std::int32_t>(v)); };
    ZRPacketBodyList body;
    body.add("msgId", s32(mMsgId))
        .add("senderId", s32(mSenderId))
        .add("receiverId", s32(mReceivedId))
        .add("msgType", s32(mMsgType));
    // Every type but video takes the text form, where a url, frame or snapshot that was set is
    // left out; a video in turn leaves out its content.
    if (mMsgType != ZRMessage::kTypeVideo) {
        body.add("content", mContent).add("windowState", s32(mWindowState)).add("topState", s32(mTopState));
    } else {
        body.add("url", mUrl)
            .add("frame", static_cast<long long>(mFrame))
            .add("windowState", s32(mWindowState))
            .add("topState", s32(mTopState))
            .add("videoPic", mSnapshotUrl);
    }
    return body.body();
}

bool ZRPacketSendMessageSend::isEqual(const pf::Object& other) const {
    if (&other == this) return true;
    const auto* packet = dynamic_cast<const ZRPacketSendMessageSend*>(&other);
    return packet != nullptr && packet->mSenderId == mSenderId && packet->mMsgId == mMsgId;
}

std::shared_ptr<pf::Dictionary> ZRPacketMessageReceiptSend::packetBody() const {
    return pf::dict({{"response_header", pf::dict({{"status", pf::num(0)}})},
                     {"response", pf::dict({{"senderId", pf::num(static_cast<std::int32_t>(mSenderId))},
                                            {"msgId", pf::num(static_cast<std::int32_t>(mMessageId))},
                                            {"successInfo", pf::str("接收成功")}})}});
}

bool ZRPacketMessageReceiptSend::isEqual(const pf::Object& other) const {
    if (&other == this) return true;
    const auto* packet = dynamic_cast<const ZRPacketMessageReceiptSend*>(&other);
    return packet != nullptr && packet->mSenderId == mSenderId && packet->mMessageId == mMessageId;
}
