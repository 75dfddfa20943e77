#pragma once

#include "core/packets/ZRCommand.h"
#include "core/packets/ZRPacketSendBase.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// Sends a chat message (command 17). No reply is expected: the delivery receipt arrives as a frame of its own.
// Two such requests are the same request only when they name the same sender and message id, so that messages
// queued while no request id is given are never taken for one another.
class ZRPacketSendMessageSend : public ZRPacketSendBase {
public:
    static std::shared_ptr<ZRPacketSendMessageSend> create();
    std::shared_ptr<pf::Dictionary> packetBody() const override;
    bool isEqual(const pf::Object& other) const override;
    const char* className() const override { return "ZRPacketSendMessageSend"; }

    std::uint32_t msgId() const { return mMsgId; }
    void setMsgId(std::uint32_t v) { mMsgId = v; }
    std::uint32_t receivedId() const { return mReceivedId; }
    void setReceivedId(std::uint32_t v) { mReceivedId = v; }
    std::uint32_t senderId() const { return mSenderId; }
    void setSenderId(std::uint32_t v) { mSenderId = v; }
    std::uint32_t msgType() const { return mMsgType; }
    void setMsgType(std::uint32_t v) { mMsgType = v; }
    std::uint32_t frame() const { return mFrame; }
    void setFrame(std::uint32_t v) { mFrame = v; }
    std::uint32_t windowState() const { return mWindowState; }
    void setWindowState(std::uint32_t v) { mWindowState = v; }
    std::uint32_t topState() const { return mTopState; }
    void setTopState(std::uint32_t v) { mTopState = v; }
    const std::optional<std::string>& content() const { return mContent; }
    void setContent(std::optional<std::string> v) { mContent = std::move(v); }
    const std::optional<std::string>& url() const { return mUrl; }
    void setUrl(std::optional<std::string> v) { mUrl = std::move(v); }
    const std::optional<std::string>& snapshotUrl() const { return mSnapshotUrl; }
    void setSnapshotUrl(std::optional<std::string> v) { mSnapshotUrl = std::move(v); }

protected:
    ZRPacketSendMessageSend() : ZRPacketSendBase(ZRCommand::Message, kAuthorizationRequired | kExclusive) {}

private:
    std::uint32_t mMsgId = 0;
    std::uint32_t mReceivedId = 0;
    std::uint32_t mSenderId = 0;
    std::uint32_t mMsgType = 0;
    std::uint32_t mFrame = 0;
    std::uint32_t mWindowState = 0;
    std::uint32_t mTopState = 0;
    std::optional<std::string> mContent;
    std::optional<std::string> mUrl;
    std::optional<std::string> mSnapshotUrl;
};

// Acknowledges a pushed chat message (command 50). Equal to another only for the same sender and message id.
class ZRPacketMessageReceiptSend : public ZRPacketSendBase {
public:
    static std::shared_ptr<ZRPacketMessageReceiptSend> create() {
        return std::shared_ptr<ZRPacketMessageReceiptSend>(new ZRPacketMessageReceiptSend());
    }
    std::shared_ptr<pf::Dictionary> packetBody() const override;
    bool isEqual(const pf::Object& other) const override;
    const char* className() const override { return "ZRPacketMessageReceiptSend"; }

    std::uint32_t senderId() const { return mSenderId; }
    void setSenderId(std::uint32_t v) { mSenderId = v; }
    std::uint32_t messageId() const { return mMessageId; }
    void setMessageId(std::uint32_t v) { mMessageId = v; }

protected:
    ZRPacketMessageReceiptSend() : ZRPacketSendBase(ZRCommand::MessageReceipt, kAuthorizationRequired | kExclusive) {}

private:
    std::uint32_t mSenderId = 0;
    std::uint32_t mMessageId = 0;
};
