#pragma once

#include "core/chat/ZRChatServices.h"

#include <cstdint>
#include <memory>
#include <string>

namespace pf {
class Dictionary;
}
class ZRMessage;

// The chat screen, told about the chat video's upload. Called on the main thread.
class ChatVideoTransferDelegate {
public:
    virtual ~ChatVideoTransferDelegate() = default;
    virtual void updateWithTransferItem(const std::shared_ptr<ZRVideoTransferItemInterface>& /*item*/) {}
    virtual void transferCompleted(const std::string& /*url*/, std::uint32_t /*frame*/) {}
    virtual void transferFailWithMessage(const std::shared_ptr<ZRMessage>& /*message*/) {}
};

// Uploads the one chat video in progress, then fills its message with the addresses, stores and sends it. A
// failed upload marks the message failed and keeps what a retry needs in Library/Chat ("<msgId>.plist" and
// "<msgId>.png"), also across a restart. Main thread only.
class ChatVideoTransfer : public ZRVideoTransferItemDelegate, public std::enable_shared_from_this<ChatVideoTransfer> {
public:
    static constexpr std::int32_t kStateUploading = 0;
    static constexpr std::int32_t kStateFailed = 1;
    static constexpr std::int32_t kStateUploaded = 2;
    static constexpr double kFailureDelay = 1.0;

    static std::shared_ptr<ChatVideoTransfer> shareTransfer();
    // Drops the transfer (tests: a fresh process on the same home).
    static void resetShared();
    ~ChatVideoTransfer() override;

    void setMessage(const std::shared_ptr<ZRMessage>& message) { mMessage = message; }
    void uploadVideo(const std::string& path, const ZRPicture& snapshot, std::uint32_t frame);
    bool afreshUploadVideo();
    bool resendChatVideo(const std::shared_ptr<pf::Dictionary>& dictionary);
    bool saveMessageData();
    bool removeMessagePlist();
    void transferItemDidUpdate(const std::shared_ptr<ZRVideoTransferItemInterface>& item) override;
    void transferItemDidUploadFile(const std::shared_ptr<ZRVideoTransferItemInterface>& item) override;
    void transferItemDidFail(const std::shared_ptr<ZRVideoTransferItemInterface>& item) override;
    void transferFail();

    const std::shared_ptr<ZRVideoTransferItemInterface>& transferItem() const { return mTransferItem; }
    void setTransferItem(std::shared_ptr<ZRVideoTransferItemInterface> item) { mTransferItem = std::move(item); }
    std::int32_t state() const { return mState; }
    void setState(std::int32_t v) { mState = v; }
    const std::string& url() const { return mUrl; }
    void setUrl(std::string v) { mUrl = std::move(v); }
    std::uint32_t receId() const { return mReceId; }
    void setReceId(std::uint32_t v) { mReceId = v; }
    std::uint32_t msgId() const { return mMsgId; }
    void setMsgId(std::uint32_t v) { mMsgId = v; }
    bool windowState() const { return mWindowState; }
    void setWindowState(bool v) { mWindowState = v; }
    std::shared_ptr<ZRMessage> message() const { return mMessage.lock(); }
    bool isTransfer() const { return mIsTransfer; }
    void setIsTransfer(bool v) { mIsTransfer = v; }
    std::shared_ptr<ChatVideoTransferDelegate> delegate() const { return mDelegate.lock(); }
    void setDelegate(const std::shared_ptr<ChatVideoTransferDelegate>& d) { mDelegate = d; }

    // Library/Chat under the home directory.
    static std::string chatDirectory();

private:
    ChatVideoTransfer();
    std::string retryPath(const char* extension) const;
    void observe(const std::shared_ptr<ZRVideoTransferItemInterface>& item);

    std::shared_ptr<ZRVideoTransferItemInterface> mTransferItem;
    std::weak_ptr<ZRMessage> mMessage;
    ZRPicture mSnapshot;
    float mFrame = 0;
    std::string mUrl;
    std::uint32_t mReceId = 0;
    std::uint32_t mMsgId = 0;
    bool mWindowState = false;
    std::int32_t mState = kStateUploading;
    bool mIsTransfer = false;
    std::weak_ptr<ChatVideoTransferDelegate> mDelegate;
    std::uint64_t mPendingFailure = 0;
};
