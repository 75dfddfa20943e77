#pragma once

#include "core/model/ZRRecord.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace pf {
class Dictionary;
}
class ZRUser;

// Observer of a message's direct upload. Called on the main thread.
class MsgInfoUploadDelegate {
public:
    virtual ~MsgInfoUploadDelegate() = default;
    virtual void msgInfoUploadStartUpload() {}
    virtual void msgInfoUploadSuccess() {}
    virtual void msgInfoUploadProgress(float /*percent*/) {}
    virtual void msgInfoUploadFail(const std::string& /*error*/) {}
};

// One chat message (text or video) between the signed-in user and a peer; also the row type of the chat tables.
// States: 0 received, 1 read, 2 sending, 3 delivered, 4 failed, kDeletedState deleted by the user.
class ZRMessage : public ZRRecord, public ZRRecordDelegate {
public:
    static constexpr std::int32_t kStateReceived = 0;
    static constexpr std::int32_t kStateRead = 1;
    static constexpr std::int32_t kStateSending = 2;
    static constexpr std::int32_t kStateDelivered = 3;
    static constexpr std::int32_t kStateFailed = 4;
    static constexpr std::int32_t kDeletedState = 2147483647;
    static constexpr std::uint32_t kTypeText = 0;
    static constexpr std::uint32_t kTypeVideo = 1;
    // Info key of the private bucket's download base address.
    static constexpr const char* kPrivateBucketBaseKey = "ZRPrivateBucketBaseURL";

    static std::shared_ptr<ZRMessage> create();
    // Reads a server message dictionary; a dictionary of another shape gives a message with empty fields.
    static std::shared_ptr<ZRMessage> initWithDictionary(const std::shared_ptr<pf::Dictionary>& dictionary);
    ~ZRMessage() override;

    // senderId unless it is the signed-in user's id, else receiverId.
    std::uint32_t peerUserId() const;
    // The peer as a user record, made and loaded on first use; null for peer 0. Main thread.
    std::shared_ptr<ZRUser> peerUser();
    void recordDidUpdate(const std::shared_ptr<ZRRecord>& record) override;

    std::string distanceForDisplay() const;
    std::string dateForDisplay();
    void updateTimeInterval();
    std::optional<std::string> snapshotURLForSize(std::int32_t side) const;
    // Measured once per content, type and measurer: a chat reloads every row's height on each change.
    float fullHeight() const;
    bool isRead() const { return mState == kStateRead; }
    // Equal to another message with the same sender and message id.
    bool isEqual(const pf::Object& other) const override;
    std::size_t hash() const override;
    // Sends the message as a send-message request through the network centre.
    void send() const;

    // Direct upload callbacks.
    void startUpload(const pf::Id& uploader);
    void qnUploadSucceeded(const std::string& name, const std::string& hash);
    void qnUploadProgress(float percent);
    void qnUploadFailed(const pf::Id& uploader, const std::string& error);

    std::uint32_t senderId() const { return mSenderId; }
    void setSenderId(std::uint32_t v) { mSenderId = v; }
    std::uint32_t receiverId() const { return mReceiverId; }
    void setReceiverId(std::uint32_t v) { mReceiverId = v; }
    std::uint32_t msgType() const { return mMsgType; }
    void setMsgType(std::uint32_t v) {
        mMsgType = v;
        mFullHeight.reset();
    }
    std::uint32_t msgId() const { return mMsgId; }
    void setMsgId(std::uint32_t v) { mMsgId = v; }
    const std::optional<std::string>& peerName() const { return mPeerName; }
    void setPeerName(std::optional<std::string> v) { mPeerName = std::move(v); }
    const std::optional<std::string>& content() const { return mContent; }
    void setContent(std::optional<std::string> v) {
        mContent = std::move(v);
        mFullHeight.reset();
    }
    const std::optional<std::string>& snapshotUrl() const { return mSnapshotUrl; }
    void setSnapshotUrl(std::optional<std::string> v) { mSnapshotUrl = std::move(v); }
    const std::optional<std::string>& createTime() const { return mCreateTime; }
    void setCreateTime(std::optional<std::string> v) { mCreateTime = std::move(v); }
    const std::optional<std::string>& avatarUrl() const { return mAvatarUrl; }
    void setAvatarUrl(std::optional<std::string> v) { mAvatarUrl = std::move(v); }
    std::uint32_t unreadCount() const { return mUnreadCount; }
    void setUnreadCount(std::uint32_t v) { mUnreadCount = v; }
    std::int32_t state() const { return mState; }
    void setState(std::int32_t v) { mState = v; }
    std::uint32_t timeInterval() const { return mTimeInterval; }
    void setTimeInterval(std::uint32_t v) { mTimeInterval = v; }
    const std::optional<std::string>& timeLine() const { return mTimeLine; }
    void setTimeLine(std::optional<std::string> v) { mTimeLine = std::move(v); }
    float distance() const { return mDistance; }
    void setDistance(float v) { mDistance = v; }
    bool hasDistance() const { return mHasDistance; }
    void setHasDistance(bool v) { mHasDistance = v; }
    std::uint32_t frame() const { return mFrame; }
    void setFrame(std::uint32_t v) { mFrame = v; }
    std::uint32_t windowState() const { return mWindowState; }
    void setWindowState(std::uint32_t v) { mWindowState = v; }
    std::uint32_t firstChat() const { return mFirstChat; }
    void setFirstChat(std::uint32_t v) { mFirstChat = v; }
    std::int32_t msgUploadState() const { return mMsgUploadState; }
    float uploadPercent() const { return mUploadPercent; }
    void setUploadPercent(float v) { mUploadPercent = v; }
    std::shared_ptr<MsgInfoUploadDelegate> delegate() const { return mDelegate.lock(); }
    void setDelegate(const std::shared_ptr<MsgInfoUploadDelegate>& d) { mDelegate = d; }
    bool receipted() const { return mReceipted; }
    void setReceipted(bool v) { mReceipted = v; }
    // Why the message failed, in words (the failed receipt's text, or the lost connection); kept with a failed
    // message in the chat store, so a later run still says it.
    const std::optional<std::string>& failureText() const { return mFailureText; }
    void setFailureText(std::optional<std::string> v) { mFailureText = std::move(v); }

    const char* className() const override { return "ZRMessage"; }

protected:
    ZRMessage() = default;

private:
    std::uint32_t mSenderId = 0;
    std::uint32_t mReceiverId = 0;
    std::uint32_t mMsgType = 0;
    std::uint32_t mMsgId = 0;
    std::optional<std::string> mPeerName;
    std::optional<std::string> mContent;
    std::optional<std::string> mSnapshotUrl;
    std::optional<std::string> mCreateTime;
    std::optional<std::string> mAvatarUrl;
    std::uint32_t mUnreadCount = 0;
    std::int32_t mState = 0;
    std::uint32_t mTimeInterval = 0;
    std::optional<std::string> mTimeLine;
    std::optional<std::string> mFailureText;
    float mDistance = 0;
    bool mHasDistance = false;
    std::uint32_t mFrame = 0;
    std::uint32_t mWindowState = 0;
    std::uint32_t mFirstChat = 0;
    std::int32_t mMsgUploadState = 0;
    float mUploadPercent = 0;
    std::shared_ptr<ZRUser> mPeerUser;
    std::weak_ptr<MsgInfoUploadDelegate> mDelegate;
    bool mReceipted = false;
    std::string mDateForDisplay;
    // The last height measured, and the measurer that measured it.
    mutable std::optional<float> mFullHeight;
    mutable const void* mFullHeightMeasurer = nullptr;
};

// Seconds since 1970 of a "yyyy-MM-dd HH:mm:ss" text as an unsigned 32-bit value; 0 when it does not parse.
std::uint32_t ZRChatTimeInterval(const std::optional<std::string>& text);
// The creation time text of a moment of the shared clock (local time, "yyyy-MM-dd HH:mm:ss").
std::string ZRChatTimeText(double secondsSince1970);
// The creation time text of now.
std::string ZRChatNowText();
// The id of the signed-in user; 0 when nobody is signed in. Main thread.
std::uint32_t ZRChatMyUserId();
