#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/chat/ChatVideoTransfer.h"
#include "platform/ui/kit/UIMenuController.h"
#include "widgets/controls/ZRTableViewCell.h"

class MMRadialProgressView;
class ZRMessage;
class ZRUser;

namespace pf {
class UIActivityIndicatorView;
class UIImage;
class UIImageView;
class UILabel;
class UILongPressGestureRecognizer;
class UITapGestureRecognizer;
} // namespace pf

class ChatMessageCell;

// The chat screen, told what a message cell's user did. Called on the main thread.
class ChatMessageCellDelegate {
public:
    virtual ~ChatMessageCellDelegate() = default;
    // The sender's avatar was tapped.
    virtual void chatMessageCellDidPressAvatar(ChatMessageCell& cell) = 0;
    // "DELETE" was chosen in the bubble's menu.
    virtual void chatMessageDidRemoveMessage(const std::shared_ptr<ZRMessage>& message) = 0;
    // The message changed under the cell (its upload ended): the list should reload.
    virtual void chatMessageReload(const std::shared_ptr<ZRMessage>& message) = 0;
};

// One chat message, text or video, as a bubble beside the sender's round avatar: the user's own messages on the
// right in a blue bubble (grey for the user's video of a first chat not yet confirmed), the peer's on the left in a
// white one. Shows sending (a spinner for a text, the upload's progress for a video) and failure (an icon whose tap
// offers "RESEND"); a long press on the bubble offers "COPY" (texts) and "DELETE" once the message is no longer
// sending; a tap on a video plays it full screen. The cell showing the video the shared chat-video transfer uploads
// is the transfer's delegate. Laid out for a screen 320 points wide. Main thread only.
class ChatMessageCell : public ZRTableViewCell, public ChatVideoTransferDelegate {
public:
    static constexpr double kLongPressDuration = 0.25;
    // How long a video whose upload cannot be restarted shows sending before it fails again.
    static constexpr double kAfreshFailDelay = 2.0;
    static constexpr pf::CGFloat kTextWidth = 170;
    static constexpr pf::CGFloat kVideoCellHeight = 208;

    // A cell made with initWithStyleReuseIdentifierAndUser (null when it declines). The peer is not kept.
    static std::shared_ptr<ChatMessageCell> create(pf::UITableViewCellStyle style, const std::string& reuseIdentifier,
                                                   const std::shared_ptr<ZRUser>& user);
    virtual bool initWithStyleReuseIdentifierAndUser(pf::UITableViewCellStyle style, const std::string& reuseIdentifier,
                                                     const std::shared_ptr<ZRUser>& user);
    ~ChatMessageCell() override;

    // Keeps the message, then updateUI and updateState.
    void setMessage(const std::shared_ptr<ZRMessage>& message);
    const std::shared_ptr<ZRMessage>& message() const { return mMessage; }
    // The bubble's content and background.
    void updateUI();
    // The sending, sent and failed look, the gestures the state allows and the link to the transfer.
    void updateState();

    void setWindowState(char windowState) { mWindowState = windowState; }
    char windowState() const { return mWindowState; }
    void setPrepareToSend(char prepareToSend) { mPrepareToSend = prepareToSend; }
    char prepareToSend() const { return mPrepareToSend; }
    void setCellDelegate(const std::shared_ptr<ChatMessageCellDelegate>& delegate) { mCellDelegate = delegate; }
    std::shared_ptr<ChatMessageCellDelegate> cellDelegate() const { return mCellDelegate.lock(); }
    // Whether the message's sender is the signed-in user (worked out by updateUI).
    bool mine() const { return mMine; }

    pf::UIImageView* avatar() const { return mAvatar.get(); }
    pf::UIImageView* contentBubble() const { return mContentView.get(); }
    pf::UILabel* messageTextLabel() const { return mTextLabel.get(); }
    pf::UIImageView* snapshotView() const { return mSnapshotView.get(); }
    pf::UIImageView* playVideoView() const { return mPlayVideo.get(); }
    pf::UIImageView* videoFailedImage() const { return mVideoFailedImage.get(); }
    MMRadialProgressView* progressView() const { return mProgressView.get(); }
    pf::UIActivityIndicatorView* activityIndicatorView() const { return mActivityIndicatorView.get(); }
    pf::UIImageView* failedView() const { return mFailedView.get(); }
    pf::UILongPressGestureRecognizer* longPressGestureRecognizer() const { return mLongPressGestureRecognizer.get(); }
    pf::UITapGestureRecognizer* playTap() const { return mPlayTap.get(); }

    // ChatVideoTransferDelegate
    void updateWithTransferItem(const std::shared_ptr<ZRVideoTransferItemInterface>& item) override;
    void transferCompleted(const std::string& url, std::uint32_t frame) override;
    void transferFailWithMessage(const std::shared_ptr<ZRMessage>& message) override;

    // Menu actions ("onCopy:", "onDelete:", "onResend:").
    void onCopy(const pf::Id& sender);
    void onDelete(const pf::Id& sender);
    void onResend(const pf::Id& sender);
    bool canBecomeFirstResponder() const override { return true; }
    bool canPerformAction(const std::string& action, const pf::Id& sender) const override;
    bool performAction(const std::string& action, const pf::Id& sender) override;

    // Gesture actions.
    void onAvatar();
    void onPlayButtonPress();
    void onContentPressed();
    void onMessageFailedButtonPressed();

    void layoutSubviews() override;

    const char* className() const override { return "ChatMessageCell"; }

private:
    std::shared_ptr<ChatMessageCell> selfRef();
    // Whether the cell shows the video message the transfer uploads.
    bool showsTransferMessage(const ChatVideoTransfer& transfer) const;
    // The re-upload that could not start: failed again, stored, shown.
    void afreshFail(const std::shared_ptr<ZRMessage>& message);
    void showMenu(std::vector<pf::UIMenuItem> items, pf::CGRect targetRect);

    std::shared_ptr<ZRMessage> mMessage;
    bool mMine = false;
    std::shared_ptr<pf::UIImageView> mAvatar;
    std::shared_ptr<pf::UIImageView> mContentView;
    std::shared_ptr<pf::UILabel> mTextLabel;
    std::shared_ptr<pf::UIImageView> mSnapshotView;
    std::shared_ptr<pf::UIImageView> mPlayVideo;
    std::shared_ptr<pf::UIImageView> mVideoFailedImage;
    std::shared_ptr<MMRadialProgressView> mProgressView;
    std::shared_ptr<pf::UIActivityIndicatorView> mActivityIndicatorView;
    std::shared_ptr<pf::UIImageView> mFailedView;
    std::shared_ptr<const pf::UIImage> mBlueImage;
    std::shared_ptr<const pf::UIImage> mWhiteImage;
    std::shared_ptr<const pf::UIImage> mGrayImage;
    std::shared_ptr<pf::UILongPressGestureRecognizer> mLongPressGestureRecognizer;
    std::shared_ptr<pf::UITapGestureRecognizer> mPlayTap;
    std::weak_ptr<ChatMessageCellDelegate> mCellDelegate;
    char mWindowState = 0;
    char mPrepareToSend = 0;
    std::uint64_t mAfreshFailPerform = 0;
};
