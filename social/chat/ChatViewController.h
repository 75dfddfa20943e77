#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/recording/ZRVideoPickerController.h"
#include "app/shell/ZRInputBoxViewController.h"
#include "core/chat/ZRMessageManager.h"
#include "core/model/ZRRecord.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Object.h"
#include "platform/ui/kit/UITableView.h"
#include "social/blacklist/ZRBlackListSheet.h"
#include "social/chat/ChatMessageCell.h"
#include "social/chat/ChatRefreshHeaderView.h"

class ChatVideoTransfer;
class ZRMessage;
class ZRUser;

namespace pf {
class UIBarButtonItem;
}

// The one-to-one chat with a peer: the open conversation of the shared message manager (text and video messages
// with date separators, oldest first), an input box with a video button, older messages fifteen at a time by pulling
// the list down, and a "more" sheet that puts the peer on the black list or takes it off, or reports the peer.
//
// Sending rules of its own: nothing without a published video of the user ("CHAT_NEEDS_ACTIVITY_PROMPT"); after a
// text no further text until the peer has answered ("NEEDS_ANSWER_PROMPT"); a video only when the server knows a
// relation between the two (command 77). Refusals are rows of the list, not alerts, and leave the typed text in the
// box. A video is recorded on the recording road and uploaded by the shared chat-video transfer; its message is made
// when the screen shows again. A first chat (window 1, opened from an encounter) starts with the pair of the two
// users' videos, stored and sent with the user's first text.
//
// The screen on top is the manager's delegate and the signed-in user's current chat: a chat shown again after
// another took them over takes them back. Chat videos are numbered by a process-wide sequence kept in
// "Library/__message_sequence__" under the home. Main thread only.
class ChatViewController : public ZRInputBoxViewController,
                           public ZRVideoPickerControllerDelegate,
                           public ZRRecordDelegate,
                           public ZRMessageManagerDelegate,
                           public pf::UITableViewDataSource,
                           public pf::UITableViewDelegate,
                           public ChatMessageCellDelegate,
                           public ChatRefreshHeaderDelegate {
public:
    static constexpr const char* kChatCellIdentifier = "chatCell";
    static constexpr const char* kTimeCellIdentifier = "timeCell";
    static constexpr pf::CGFloat kTimeRowHeight = 30;
    static constexpr pf::CGFloat kRefreshHeaderHeight = 65;
    // From the attention reply to the recording road, and from a pull to the header's stop.
    static constexpr double kTakeVideoDelay = 1.0;
    static constexpr double kRefreshStopDelay = 0.5;

    // The chat with the peer in the window (false 0: ordinary chats, true 1: encounter chats); null without a peer.
    static std::shared_ptr<ChatViewController> createWithUser(const std::shared_ptr<ZRUser>& user, bool windowState);
    ~ChatViewController() override;

    virtual bool initWithUser(const std::shared_ptr<ZRUser>& user, bool windowState);
    using ZRInputBoxViewController::init;

    // ---- the message sequence (process-wide)
    // The file that keeps it: "Library/__message_sequence__" under the home.
    static std::string messageSequencePath();
    // The sequence, read from its file on first use (missing or not a number: 0).
    static std::uint32_t messageSequence();
    // Writes the sequence ("%u", nothing else) atomically; a failed write is ignored.
    static void commitMessageSequence();
    // Forgets the sequence read, so the next use reads the file again (tests: a fresh process).
    static void resetMessageSequenceForTesting();

    // ---- properties
    bool firstChat() const { return mFirstChat; }
    // Call before the view loads.
    void setFirstChat(bool firstChat) { mFirstChat = firstChat; }
    bool windowState() const { return mWindowState; }
    const std::shared_ptr<ZRUser>& userInfo() const { return mUser; }
    bool prepareToSend() const { return mPrepareToSend; }
    std::int32_t relation() const { return mRelation; }
    unsigned long sentCount() const { return mSentCount; }
    unsigned long receivedCount() const { return mReceivedCount; }
    const std::string& alertString() const { return mAlertStr; }
    // The rows shown: messages and texts (separators, prompts, alerts).
    const std::vector<pf::Id>& rows() const;
    ChatRefreshHeaderView* refreshHeader() const { return mRefreshControl.get(); }
    const std::shared_ptr<pf::UIBarButtonItem>& moreButtonItem() const { return mBarButtonItem; }
    // The input box, while the view is loaded.
    ZRInputBox* chatInputBox() const { return inputBox(); }

    // ---- lifecycle
    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void releaseUI() override;
    void releaseOthers() override;

    // ---- the message manager
    void messageReloadData() override;
    void messageReceipt(bool delivered) override;
    // Said at once while the chat is on show, as the failed mark says it when touched.
    void messagesDidFail(const std::string& why) override;
    // ---- the peer's record
    void recordDidUpdate(const std::shared_ptr<ZRRecord>& record) override;

    // ---- the table
    long numberOfSectionsInTableView(pf::UITableView& table) override;
    long tableViewNumberOfRowsInSection(pf::UITableView& table, long section) override;
    std::shared_ptr<pf::UITableViewCell> tableViewCellForRowAtIndexPath(pf::UITableView& table,
                                                                        const pf::NSIndexPath& indexPath) override;
    std::optional<pf::CGFloat> tableViewHeightForRowAtIndexPath(pf::UITableView& table,
                                                                const pf::NSIndexPath& indexPath) override;
    void scrollViewDidScroll(pf::UIScrollView& scrollView) override;
    // Content offset to the end of the list, when the list is taller than the table.
    void scrollTableViewToBottom();

    // ---- the cells and the header
    void chatMessageCellDidPressAvatar(ChatMessageCell& cell) override;
    void chatMessageDidRemoveMessage(const std::shared_ptr<ZRMessage>& message) override;
    void chatMessageReload(const std::shared_ptr<ZRMessage>& message) override;
    void chatRefreshOnTriggerRefresh() override;

    // ---- the input box
    void inputBoxDidFinishText(const std::string& text) override;
    // Back with a message typed asks whether to send it.
    std::string unsentTextQuestion() const override;
    void inputBoxTakeVideo() override;
    void inputBoxShouldResizeByKeyboardHeightInputBarHeight(float keyboardHeight, float inputBarHeight) override;

    // ---- the video road
    void getUserAttentionStateOK(const pf::Notification& notification);
    void getUserAttentionStateFailed(const pf::Notification& notification);
    void onTakeVideo();
    void takeChatVideo();
    bool respondsToDidFinishPickingVideoWithInfo() const override { return true; }
    void videoPickerControllerDidFinishPickingVideoWithInfo(ZRVideoPickerController& picker,
                                                            const std::shared_ptr<pf::Dictionary>& info) override;
    bool respondsToDidCancel() const override { return true; }
    void videoPickerControllerDidCancel(ZRVideoPickerController& picker) override;
    bool respondsToDidSaveDraft() const override { return true; }
    void videoPickerControllerDidSaveDraft(ZRVideoPickerController& picker) override;

    // ---- the "more" sheet and its requests
    void onOther();
    void getuserBlackState(const pf::Notification& notification);
    // The peer's name; without one, words saying the app is not connected while it is not.
    void updateTitle();
    void onHostUserAuthorized(const pf::Notification& notification);

    const char* className() const override { return "ChatViewController"; }

private:
    std::shared_ptr<ChatViewController> me() const;
    // Takes the manager and the current chat: delegate, this conversation loaded, the peer as current chat.
    void takeOverManager();
    void loadChatRecord();
    void loadUserFirstChatVideo();
    void recount();
    void showAlertRow(const std::string& text);
    void observe(const char* name, void (ChatViewController::*handler)(const pf::Notification&));
    void cancelDelayed();

    std::shared_ptr<ZRUser> mUser;
    // The "more" sheet over the peer.
    std::shared_ptr<ZRBlackListSheet> mBlackListSheet;
    bool mWindowState = false;
    bool mFirstChat = false;
    bool mPrepareToSend = false;
    std::int32_t mRelation = 0;
    unsigned long mSentCount = 0;
    unsigned long mReceivedCount = 0;
    std::shared_ptr<ZRMessageManager> mMsgManager;
    std::string mAlertStr;
    std::shared_ptr<ChatVideoTransfer> mChatVideoTransfer;
    std::shared_ptr<ChatRefreshHeaderView> mRefreshControl;
    std::shared_ptr<pf::UIBarButtonItem> mBarButtonItem;
    // Rows before the view loaded (empty); afterwards the manager's array is shown.
    std::vector<pf::Id> mNoRows;
    bool mLoaded = false;
    // An attention request of this screen is under way.
    bool mWaitingAttention = false;
    // The road handed back a video, whose message is made when the screen shows again.
    bool mVideoPicked = false;
};
