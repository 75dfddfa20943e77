#pragma once

#include "core/packets/ZRPacketRecvBase.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class ZRMessage;

// Reply class named for command 17; never made, since frames of command 17 build receipts.
class ZRPacketSendMessageRecv : public ZRPacketRecvBase {
public:
    std::optional<std::string> notificationName() const override {
        return status() == 0 ? "kSendMsgOk" : "kSendMsgFailed";
    }
    const char* className() const override { return "ZRPacketSendMessageRecv"; }
};

// The delivery receipt of a sent message (frames of commands 17 and 50), also made locally with status 302 for a
// message that could not be sent. A receipt from the server updates the named stored messages on the main thread
// while the network thread waits.
class ZRPacketMessageReceiptRecv : public ZRPacketRecvBase {
public:
    static constexpr const char* kOKNotification = "kMessageReceiptOK";
    static constexpr const char* kFailedNotification = "kMessageReceiptFailed";

    // A local reply of the status for the message of a send-message request.
    static std::shared_ptr<ZRPacketMessageReceiptRecv> localReply(std::uint32_t status, std::uint32_t messageId);

    bool initWithDictionary(const std::shared_ptr<pf::Dictionary>& dict) override;
    std::optional<std::string> notificationName() const override {
        return status() == 0 ? kOKNotification : kFailedNotification;
    }
    const char* className() const override { return "ZRPacketMessageReceiptRecv"; }

    std::uint32_t messageId() const { return mMessageId; }
    void setMessageId(std::uint32_t v) { mMessageId = v; }
    const std::optional<std::string>& sendTime() const { return mSendTime; }

private:
    void applyToStore() const;

    std::uint32_t mMessageId = 0;
    std::optional<std::string> mSendTime;
};

// The server's push of new chat messages (command 35): the messages are stored on the main thread in one
// transaction while the network thread waits, then each stored message is acknowledged and the alert sounds. A
// message already stored (delivered again) keeps its stored row and is acknowledged again, without a sound.
class ZRPacketRecvMsgRecv : public ZRPacketRecvBase {
public:
    static constexpr const char* kGetMsgOK = "kGetMsgOK";

    bool initWithDictionary(const std::shared_ptr<pf::Dictionary>& dict) override;
    std::optional<std::string> notificationName() const override {
        return status() == 0 ? std::optional<std::string>(kGetMsgOK) : std::optional<std::string>(std::string());
    }
    const char* className() const override { return "ZRPacketRecvMsgRecv"; }

    // Stores the new messages and rings the alert for them; answers the stored ones (new or kept). Main thread.
    static std::vector<std::shared_ptr<ZRMessage>>
    didReceiveMessages(const std::vector<std::shared_ptr<ZRMessage>>& messages);

    const std::vector<std::shared_ptr<ZRMessage>>& aryMsgs() const { return mAryMsgs; }

private:
    std::vector<std::shared_ptr<ZRMessage>> mAryMsgs;
};
