#pragma once

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Object.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class ZRMessage;
class ZRUser;

// The chat screen, told about the open conversation. Called on the main thread.
class ZRMessageManagerDelegate {
public:
    virtual ~ZRMessageManagerDelegate() = default;
    virtual void messageReloadData() {}
    virtual void messageReceipt(bool /*delivered*/) {}
    // Messages of the user's just failed (their marks show it), for the reason given in the person's words.
    virtual void messagesDidFail(const std::string& /*why*/) {}
};

// The one open conversation: loads it fifteen messages at a time with time separators, sends text and video
// messages, prepares the first chat's pair of introduction videos, removes messages and applies pushed messages
// and delivery receipts. Items are ZRMessage records or display texts (separators and prompts), oldest first.
// Main thread only.
class ZRMessageManager : public std::enable_shared_from_this<ZRMessageManager> {
public:
    static constexpr std::size_t kPageSize = 15;
    static constexpr double kSeparatorGap = 300;

    static std::shared_ptr<ZRMessageManager> shareMessageManager();
    // Drops the manager (tests: a fresh process).
    static void resetShared();
    ~ZRMessageManager();

    void loadChatRecordWithUser(const std::shared_ptr<ZRUser>& user, bool windowState);
    void loadChatRecord();
    void loadMoreChatRecord();
    void addMessageToArray(const std::shared_ptr<ZRMessage>& message);
    void sendTextMessageWithContent(const std::string& text);
    void sendVideoMessage();
    void sendFirstChatVideo();
    void creatFirstVideoChat();
    std::shared_ptr<ZRMessage> createMessageWithUser(const std::shared_ptr<ZRUser>& user,
                                                     const std::optional<std::string>& content, std::uint32_t type);
    void removeMessage(const std::shared_ptr<ZRMessage>& message);
    void onReceivedMsgsOK(const pf::Notification& notification);
    void onMessageReceiptOK(const pf::Notification& notification);
    void onMessageReceiptFailed(const pf::Notification& notification);
    // The connection closed: the open conversation's messages whose request has left (texts, uploaded videos) get
    // no receipt any more and fail now, saying so; a video still uploading goes on.
    void onConnectionLost(const pf::Notification& notification);

    const std::vector<pf::Id>& messageArray() const { return mMessageArray; }
    void setMessageArray(std::vector<pf::Id> items) { mMessageArray = std::move(items); }
    std::uint32_t messageSequence() const { return mMessageSequence; }
    void setMessageSequence(std::uint32_t v) { mMessageSequence = v; }
    std::shared_ptr<ZRMessageManagerDelegate> delegate() const { return mDelegate.lock(); }
    void setDelegate(const std::shared_ptr<ZRMessageManagerDelegate>& d) { mDelegate = d; }
    std::uint32_t userId() const { return mUserId; }
    bool windowState() const { return mWindowState; }
    const std::shared_ptr<ZRMessage>& userFirstMsg() const { return mUserFirstMsg; }
    const std::shared_ptr<ZRMessage>& myFirstMsg() const { return mMyFirstMsg; }

    // The next message id: never at or below an id the signed-in user has already used.
    std::uint32_t nextMessageId();

private:
    ZRMessageManager() = default;
    void observe();
    void reloadData();
    std::string separatorFor(const std::shared_ptr<ZRMessage>& message);

    std::vector<pf::Id> mMessageArray;
    std::shared_ptr<ZRUser> mUser;
    std::uint32_t mUserId = 0;
    bool mWindowState = false;
    std::optional<double> mLastTime;
    std::shared_ptr<ZRMessage> mUserFirstMsg;
    std::shared_ptr<ZRMessage> mMyFirstMsg;
    std::uint32_t mMessageSequence = 0;
    std::weak_ptr<ZRMessageManagerDelegate> mDelegate;
    std::vector<pf::ObserverToken> mTokens;
    std::uint32_t mIssuedFor = 0;
    bool mIssuedKnown = false;
    std::uint32_t mLastIssued = 0;
};
