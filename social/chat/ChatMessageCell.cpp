/*
 * Draws one chat message as a bubble, answers its taps and menu, and follows the shared video
 * upload while its own message is the one being uploaded. setMessage() runs updateUI(), which
 * fills the bubble by message type, and then updateState(), which sets marks, gestures and the
 * transfer's delegate by message state. layoutSubviews() works out the frames and the cell's
 * height from the same message. Cells are reused while uploads and timers run on, so late
 * callbacks compare the message before they touch what the cell shows.
 */
#include "social/chat/ChatMessageCell.h"

#include <algorithm>
#include <limits>

#include "app/globals/ZRGlobals.h"
#include "core/chat/MessagesMgr.h"
#include "core/chat/ZRMessage.h"
#include "media/cache/UIImageView+WebCache.h"
#include "media/playback/ZRFullScreenMovieView.h"
#include "platform/base/RunLoop.h"
#include "platform/device/Pasteboard.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Format.h"
#include "platform/ui/base/UIStringDrawing.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/CALayer.h"
#include "platform/ui/kit/UIActivityIndicatorView.h"
#include "platform/ui/kit/UIGestureRecognizer.h"
#include "platform/ui/kit/UIImageView.h"
#include "platform/ui/kit/UILabel.h"
#include "platform/ui/kit/UIViewController.h"
#include "widgets/controls/KXToastView.h"
#include "widgets/views/MMRadialProgressView.h"

namespace {

const pf::UIColor kCellTint = pf::UIColor::colorWithRed(35 / 255.0f, 35 / 255.0f, 35 / 255.0f, 1);
const pf::UIColor kSnapshotBackground = pf::UIColor::colorWithRed(42 / 255.0f, 42 / 255.0f, 42 / 255.0f, 1);
const pf::UIColor kPeerTextColor = pf::UIColor::colorWithRed(102 / 255.0f, 102 / 255.0f, 102 / 255.0f, 1);

// The caps are the parts of a bubble image, from its left and top edges, that keep their size when
// it stretches. The peer's image keeps 30 points on the left where the user's own keeps 8.
constexpr int kMineLeftCap = 8;
constexpr int kPeerLeftCap = 30;
constexpr int kTopCap = 28;
// The size asked for in the snapshot's URL. The view itself is laid out at 174 by 174, so changing
// this alters the picture that is fetched and not the layout.
constexpr pf::CGFloat kSnapshotSide = 100;

// The menu items, canPerformAction() and performAction() are linked only by the text of these
// names.
constexpr const char* kCopyAction = "onCopy:";
constexpr const char* kDeleteAction = "onDelete:";
constexpr const char* kResendAction = "onResend:";

bool isVideo(const ZRMessage& message) {
    return message.msgType() == ZRMessage::kTypeVideo;
}

bool isText(const ZRMessage& message) {
    return message.msgType() == ZRMessage::kTypeText;
}

// Moves a recognizer onto the view, or off it.
void attach(pf::UIView& view, const std::shared_ptr<pf::UIGestureRecognizer>& recognizer, bool attached) {
    // Removing first makes the call repeatable: updateState() runs many times in a cell's life,
    // and the recognizer must not pile up on the view.
    view.removeGestureRecognizer(recognizer.get());
    if (attached) {
        view.addGestureRecognizer(recognizer);
    }
}

} // namespace

std::shared_ptr<ChatMessageCell> ChatMessageCell::create(pf::UITableViewCellStyle style,
                                                         const std::string& reuseIdentifier,
                                                         const std::shared_ptr<ZRUser>& user) {
    // Made in two steps because the initialiser calls selfRef(), which needs a shared_ptr that
    // already owns the cell.
    auto cell = std::make_shared<ChatMessageCell>();
    if (!cell->initWithStyleReuseIdentifierAndUser(style, reuseIdentifier, user)) {
        return nullptr;
    }
    return cell;
}

std::shared_ptr<ChatMessageCell> ChatMessageCell::selfRef() {
    return std::static_pointer_cast<ChatMessageCell>(self());
}

bool ChatMessageCell::initWithStyleReuseIdentifierAndUser(pf::UITableViewCellStyle style,
                                                          const std::string& reuseIdentifier,
                                                          const std::shared_ptr<ZRUser>& /*user*/) {
    if (!ZRTableViewCell::initWithStyleReuseIdentifier(style, reuseIdentifier)) {
        return false;
    }
    // Every cell follows the one process-wide transfer; the first cell makes it.
    ChatVideoTransfer::shareTransfer();

    setTintColor(kCellTint);
    setSelectedTintColor(gColorSelectedTint);
    // The cell owns the views, the views own the recognizers and these own the closures, so a
    // strong capture would form a cycle and the cell would never be freed.
    std::weak_ptr<ChatMessageCell> weak = selfRef();

    mAvatar = pf::UIView::create<pf::UIImageView>(pf::CGRectMake(10, 10, 45, 45));
    // Half of the 45-point side, which makes the picture a circle.
    mAvatar->layer()->setCornerRadius(22.5f);
    mAvatar->layer()->setMasksToBounds(true);
    mAvatar->setUserInteractionEnabled(true);
    mAvatar->addGestureRecognizer(pf::UITapGestureRecognizer::create([weak](pf::UIGestureRecognizer&) {
        if (auto cell = weak.lock()) {
            cell->onAvatar();
        }
    }));

    mContentView = pf::UIView::create<pf::UIImageView>(pf::CGRectZero);
    mContentView->setUserInteractionEnabled(true);

    mTextLabel = pf::UIView::create<pf::UILabel>(pf::CGRectZero);
    mTextLabel->setLineBreakMode(pf::UILineBreakModeWordWrap);
    // Zero means no limit on the number of lines; layoutSubviews() gives the label its full
    // measured height.
    mTextLabel->setNumberOfLines(0);
    mTextLabel->setTextAlignment(pf::UITextAlignmentLeft);
    mTextLabel->setBackgroundColor(gColorClear);
    mTextLabel->setFont(pf::UIFont::systemFontOfSize(16));

    mLongPressGestureRecognizer = pf::UILongPressGestureRecognizer::create([weak](pf::UIGestureRecognizer& r) {
        // A long press also reports its movement and its end. Acting on the start alone opens the
        // menu once per press.
        if (r.state() != pf::UIGestureRecognizerStateBegan) {
            return;
        }
        if (auto cell = weak.lock()) {
            cell->onContentPressed();
        }
    });
    mLongPressGestureRecognizer->setMinimumPressDuration(kLongPressDuration);
    mLongPressGestureRecognizer->setCancelsTouchesInView(false);

    mActivityIndicatorView = pf::UIActivityIndicatorView::create(pf::UIActivityIndicatorViewStyleGray);
    mActivityIndicatorView->setHidesWhenStopped(true);

    mFailedView = pf::UIView::create<pf::UIImageView>(pf::CGRectZero);
    mFailedView->setImage(pf::UIImage::imageNamed("talk_icon_failure_2.png"));
    // The size is settled here because layoutSubviews() moves only the centre of this mark.
    // Without an image the frame stays empty.
    if (auto image = mFailedView->image()) {
        mFailedView->setFrame(pf::CGRect{pf::CGPointZero, image->size()});
    }
    mFailedView->setHidden(true);
    mFailedView->setUserInteractionEnabled(true);
    auto failedTap = pf::UITapGestureRecognizer::create([weak](pf::UIGestureRecognizer&) {
        if (auto cell = weak.lock()) {
            cell->onMessageFailedButtonPressed();
        }
    });
    failedTap->setCancelsTouchesInView(false);
    mFailedView->addGestureRecognizer(failedTap);

    mSnapshotView = pf::UIView::create<pf::UIImageView>(pf::CGRectMake(15, 4, 95, 100));
    mSnapshotView->setBackgroundColor(kSnapshotBackground);
    mSnapshotView->setClipsToBounds(true);
    mSnapshotView->setUserInteractionEnabled(true);

    mPlayVideo = pf::UIView::create<pf::UIImageView>(pf::CGRectMake(62, 62, 50, 50));
    mPlayVideo->setImage(pf::UIImage::imageNamed("user_center/video_btn_play_1.png"));
    mPlayVideo->setContentMode(pf::UIViewContentModeScaleAspectFit);
    // Only created here: updateState() puts it on the bubble when the video can be played and
    // takes it off otherwise.
    mPlayTap = pf::UITapGestureRecognizer::create([weak](pf::UIGestureRecognizer&) {
        if (auto cell = weak.lock()) {
            cell->onPlayButtonPress();
        }
    });

    mProgressView = pf::UIView::create<MMRadialProgressView>(pf::CGRectMake(0, 0, 50, 50));
    mVideoFailedImage = pf::UIView::create<pf::UIImageView>(pf::CGRectMake(64, 77, 46, 20));
    mVideoFailedImage->setImage(pf::UIImage::imageNamed("talk_icon_video_1.png"));

    mBlueImage = pf::UIImage::imageNamed("message_bg_blue_1.png");
    mWhiteImage = pf::UIImage::imageNamed("message_bg_white_1.png");
    mGrayImage = pf::UIImage::imageNamed("message_bg_gary_1.png");

    // The label and the snapshot are not added here, since updateUI() places one or the other
    // inside the bubble according to the message type.
    addSubview(mAvatar);
    addSubview(mContentView);
    addSubview(mActivityIndicatorView);
    addSubview(mFailedView);
    return true;
}

ChatMessageCell::~ChatMessageCell() {
    // The transfer holds its delegate weakly: it has no dead cell to call.
    if (mAfreshFailPerform != 0) {
        pf::RunLoop::main()->cancelPerform(mAfreshFailPerform);
    }
}

void ChatMessageCell::setMessage(const std::shared_ptr<ZRMessage>& message) {
    mMessage = message;
    updateUI();
    updateState();
}

void ChatMessageCell::updateUI() {
    // The loop walks a copy, because removing a subview changes the list it came from. The bubble
    // is emptied first since a reused cell may go from a text to a video.
    for (const auto& subview : std::vector<std::shared_ptr<pf::UIView>>(mContentView->subviews())) {
        subview->removeFromSuperview();
    }
    // Decides side and colours. layoutSubviews() reads the same flag, so it has to be set again
    // for each message, and it is false when there is none.
    mMine = mMessage && mMessage->senderId() == ZRChatMyUserId();
    if (!mMessage) {
        mContentView->setImage(nullptr);
        setNeedsLayout();
        return;
    }
    if (isText(*mMessage)) {
        auto image = mMine ? mBlueImage : mWhiteImage;
        mContentView->setImage(
            image ? image->stretchableImageWithLeftCapWidth(mMine ? kMineLeftCap : kPeerLeftCap, kTopCap) : nullptr);
        mTextLabel->setTextColor(mMine ? gColorWhite : kPeerTextColor);
        mTextLabel->setText(mMessage->content().value_or(std::string()));
        mContentView->addSubview(mTextLabel);
    } else if (isVideo(*mMessage)) {
        if (mMessage->state() == ZRMessage::kStateFailed) {
            // A load started for the message this cell showed before could still finish, so it is
            // cancelled before the picture is cleared; otherwise it could fill the empty snapshot
            // again.
            UIImageView_WebCache::cancelCurrentImageLoad(*mSnapshotView);
            mSnapshotView->setImage(nullptr);
        } else {
            UIImageView_WebCache::setImageWithURLString(
                *mSnapshotView, mMessage->snapshotURLForSize(static_cast<int>(kSnapshotSide)).value_or(std::string()),
                nullptr);
        }
        std::shared_ptr<const pf::UIImage> image;
        if (mMine) {
            // The gray bubble is only for the user's own video while mPrepareToSend is set; a
            // peer's bubble stays white whatever the flag says.
            image = mPrepareToSend ? mGrayImage : mBlueImage;
        } else {
            image = mWhiteImage;
        }
        mContentView->setImage(
            image ? image->stretchableImageWithLeftCapWidth(mMine ? kMineLeftCap : kPeerLeftCap, kTopCap) : nullptr);
        mContentView->addSubview(mSnapshotView);
        // All three overlays go in together and updateState() picks among them by hiding, so a
        // change of state alone needs no rebuilding of the bubble.
        mSnapshotView->addSubview(mPlayVideo);
        mSnapshotView->addSubview(mVideoFailedImage);
        mSnapshotView->addSubview(mProgressView);
    } else {
        mContentView->setImage(nullptr);
    }
    setNeedsLayout();
}

void ChatMessageCell::updateState() {
    if (!mMessage) {
        return;
    }
    const std::int32_t state = mMessage->state();
    const bool video = isVideo(*mMessage);
    // A text shows the spinner while it is sent and a video shows the ring, which can display how
    // far the upload has come.
    if (state == ZRMessage::kStateSending) {
        mFailedView->setHidden(true);
        if (video) {
            mPlayVideo->setHidden(true);
            mVideoFailedImage->setHidden(true);
            if (!mPrepareToSend) {
                // A video already uploaded (only its message is on its way) shows the upload complete.
                const bool uploaded = mMessage->content().value_or(std::string()).rfind("http", 0) == 0;
                mProgressView->setHidden(false);
                // Searching from position 0 makes the test above a prefix test: content that
                // begins with "http" shows 1, and anything else, empty content included, shows 0.
                mProgressView->setProgress(uploaded ? 1 : 0);
            }
        } else {
            mActivityIndicatorView->startAnimating();
        }
    } else if (state == ZRMessage::kStateFailed) {
        mFailedView->setHidden(false);
        if (video) {
            mProgressView->setHidden(true);
            mPlayVideo->setHidden(true);
            mVideoFailedImage->setHidden(false);
        } else {
            mActivityIndicatorView->stopAnimating();
        }
    } else {
        // Every state other than sending and failed lands here and counts as settled: no failure
        // mark, no spinner, and a video gets its play mark.
        mFailedView->setHidden(true);
        if (video) {
            mPlayVideo->setHidden(false);
            mProgressView->setHidden(true);
            mVideoFailedImage->setHidden(true);
        } else {
            mActivityIndicatorView->stopAnimating();
        }
    }

    // Copy and delete are not offered while sending; a video plays once it is neither sending nor failed.
    attach(*mContentView, mLongPressGestureRecognizer, state != ZRMessage::kStateSending);
    attach(*mContentView, mPlayTap, video && state != ZRMessage::kStateSending && state != ZRMessage::kStateFailed);

    // The cell of the video being uploaded follows the upload; a text never does. A reused cell that followed the
    // upload for the message it showed before lets go of it.
    auto transfer = ChatVideoTransfer::shareTransfer();
    // The transfer has a single delegate, so at most one cell follows the upload at a time.
    if (transfer->state() == ChatVideoTransfer::kStateUploading) {
        if (showsTransferMessage(*transfer)) {
            transfer->setDelegate(selfRef());
            // A reload while the video uploads shows how far it is, not 0 until the next progress report.
            const auto& item = transfer->transferItem();
            if (item && state == ZRMessage::kStateSending && !mPrepareToSend) {
                mProgressView->setProgress(item->progress());
            }
        } else if (transfer->delegate().get() == this) {
            // Given up only if this cell holds it. Clearing it without the test would cut off
            // another cell that is following the upload.
            transfer->setDelegate(nullptr);
        }
    } else {
        transfer->setDelegate(nullptr);
    }
}

bool ChatMessageCell::showsTransferMessage(const ChatVideoTransfer& transfer) const {
    auto uploading = transfer.message();
    // Compared by id and not by pointer, so a message that was loaded again as another object
    // still matches its upload.
    return uploading && mMessage && isVideo(*mMessage) && uploading->msgId() == mMessage->msgId();
}

void ChatMessageCell::layoutSubviews() {
    ZRTableViewCell::layoutSubviews();
    const pf::CGFloat width = gScreenBounds.size.width;
    if (!mMessage) {
        return;
    }
    if (isVideo(*mMessage)) {
        mAvatar->setFrame(pf::CGRectMake(mMine ? 265 : 10, 10, 45, 45));
        // Both sides leave 5 points between avatar and bubble: the user's own bubble ends at 70 +
        // 190 = 260 before an avatar at 265, and a peer's starts at 60 after an avatar ending at
        // 10 + 45 = 55.
        mContentView->setFrame(pf::CGRectMake(mMine ? 70 : 60, 14, 190, 180));
        // The 174-point snapshot leaves 16 of the bubble's 190 points: 13 on the avatar's side and
        // 3 on the other. Above and below it leaves 3 each, as 3 + 174 + 3 = 180.
        mSnapshotView->setFrame(pf::CGRectMake(mMine ? 3 : 13, 3, 174, 174));
        mPlayVideo->setFrame(pf::CGRectMake(62, 62, 50, 50));
        const pf::CGRect snapshotBounds = mSnapshotView->bounds();
        // The ring is a subview of the snapshot, so its centre is taken in the snapshot's own
        // coordinates: 174 / 2 = 87. The play mark shares that centre, 62 + 25 = 87.
        mProgressView->setCenter(pf::CGPointMake(snapshotBounds.origin.x + snapshotBounds.size.width / 2,
                                                 snapshotBounds.origin.y + snapshotBounds.size.height / 2));
        mVideoFailedImage->setFrame(pf::CGRectMake(64, 77, 46, 20));
        // The bubble decides here: 14 + 180 + 14 = 208, against 10 + 45 + 14 = 69 for the avatar.
        const pf::CGFloat height =
            std::max(pf::CGRectGetMaxY(mContentView->frame()) + 14, pf::CGRectGetMaxY(mAvatar->frame()) + 14);
        setBounds(pf::CGRectMake(0, 0, width, height));
    } else if (isText(*mMessage)) {
        // The whole text, however many lines it takes: the row is as tall as the message's full height.
        pf::CGSize size = pf::UIStringDrawing::sizeWithFont(
            mMessage->content().value_or(std::string()), pf::UIFont::systemFontOfSize(16),
            pf::CGSizeMake(kTextWidth, std::numeric_limits<pf::CGFloat>::max()));
        // A text of more than one line wraps at the full width. One line of the platform's 16-point font is taller
        // than 20 points, so the line's own height is the limit where it is the larger.
        const pf::CGFloat oneLine = pf::UIStringDrawing::sizeWithFont("I", pf::UIFont::systemFontOfSize(16)).height;
        // If a line is 19 points high the limit is 20, so one line keeps its measured width while
        // two lines, at 38, take kTextWidth. If a line is 22 high the limit rises to 22, and a
        // single line is still not taken for two.
        if (size.height > std::max<pf::CGFloat>(20, oneLine)) {
            size.width = kTextWidth;
        }
        if (mMine) {
            mAvatar->setFrame(pf::CGRectMake(265, 10, 45, 45));
            mTextLabel->setFrame(pf::CGRectMake(5, 7, size.width, size.height));
            // The bubble's right edge stays at 258 whatever the text: a width of 100 gives x = 140
            // and a bubble 118 wide. The 18 extra points are 5 before the label and 13 after it,
            // and the 14 in height are 7 above and 7 below.
            mContentView->setFrame(pf::CGRectMake(240 - size.width, 14, size.width + 18, size.height + 14));
        } else {
            mAvatar->setFrame(pf::CGRectMake(10, 10, 45, 45));
            mTextLabel->setFrame(pf::CGRectMake(15, 7, size.width, size.height));
            // Mirrors the other side: the left edge is fixed at 60, with 15 points before the
            // label and 3 after it.
            mContentView->setFrame(pf::CGRectMake(60, 14, size.width + 18, size.height + 14));
        }
        // The avatar sets the least height. A text 20 points high gives a bubble ending at 14 + 34
        // = 48, so 58 with the margin, and the avatar's 55 + 10 = 65 wins.
        const pf::CGFloat height =
            std::max(pf::CGRectGetMaxY(mContentView->frame()) + 10, pf::CGRectGetMaxY(mAvatar->frame()) + 10);
        setBounds(pf::CGRectMake(0, 0, width, height));
    }
    if (mMine) {
        const pf::CGRect bubble = mContentView->frame();
        // 20 points left of the bubble's edge and at half its height. Spinner and failure mark
        // share the spot because updateState() never shows both for one message.
        const pf::CGPoint center = pf::CGPointMake(bubble.origin.x - 20, bubble.origin.y + bubble.size.height / 2);
        mActivityIndicatorView->setCenter(center);
        mFailedView->setCenter(center);
    }
}

void ChatMessageCell::showMenu(std::vector<pf::UIMenuItem> items, pf::CGRect targetRect) {
    // The menu sends the chosen action to the first responder, so the cell has to become it before
    // the menu appears. onCopy(), onDelete() and onResend() each give that up again.
    becomeFirstResponder();
    auto& menu = pf::UIMenuController::sharedMenuController();
    menu.setMenuItems(std::move(items));
    menu.setTargetRect(targetRect, selfRef());
    menu.setMenuVisible(true, true);
}

void ChatMessageCell::onContentPressed() {
    if (!mMessage) {
        return;
    }
    std::vector<pf::UIMenuItem> items;
    // Only a text can be copied; a video's content is the address of a file and gets the delete
    // item alone.
    if (isText(*mMessage)) {
        items.push_back({pf::localizedString("COPY"), kCopyAction});
    }
    items.push_back({pf::localizedString("DELETE"), kDeleteAction});
    showMenu(std::move(items), mContentView->frame());
}

void ChatMessageCell::onMessageFailedButtonPressed() {
    // The mark says why the message was not sent (when this run saw it fail), and offers to send it again.
    if (mMessage) {
        const std::string text =
            mMessage->failureText()
                ? pf::stringWithFormat(pf::localizedString("MESSAGE_NOT_SENT").c_str(), *mMessage->failureText())
                : pf::localizedString("MESSAGE_WAS_NOT_SENT");
        KXToastView::sharedInstance()->showTitle(text);
    }
    showMenu({{pf::localizedString("RESEND"), kResendAction}}, mFailedView->frame());
}

bool ChatMessageCell::canPerformAction(const std::string& action, const pf::Id& /*sender*/) const {
    // Says which names the cell understands, not which are on offer: that depends on the items
    // passed to showMenu().
    return action == kCopyAction || action == kDeleteAction || action == kResendAction;
}

bool ChatMessageCell::performAction(const std::string& action, const pf::Id& sender) {
    if (action == kCopyAction) {
        onCopy(sender);
    } else if (action == kDeleteAction) {
        onDelete(sender);
    } else if (action == kResendAction) {
        onResend(sender);
    } else {
        return ZRTableViewCell::performAction(action, sender);
    }
    return true;
}

void ChatMessageCell::onCopy(const pf::Id& /*sender*/) {
    resignFirstResponder();
    if (mMessage) {
        pf::Pasteboard::generalPasteboard()->setString(mMessage->content().value_or(std::string()));
    }
}

void ChatMessageCell::onDelete(const pf::Id& /*sender*/) {
    resignFirstResponder();
    // The local reference keeps the message alive through the delegate call, during which the cell
    // may be given another message.
    auto message = mMessage;
    if (auto d = cellDelegate(); d && message) {
        d->chatMessageDidRemoveMessage(message);
    }
}

void ChatMessageCell::onResend(const pf::Id& /*sender*/) {
    resignFirstResponder();
    auto message = mMessage;
    // Only the user's own messages can be sent again.
    if (!message || message->senderId() != ZRChatMyUserId()) {
        return;
    }
    // A text, or a video whose content already begins with "http", only needs its message sent,
    // which is the last branch. Any other video has no uploaded address yet and must go through
    // the transfer first.
    if (isVideo(*message) && message->content().value_or(std::string()).rfind("http", 0) != 0) {
        // The upload itself failed: start it again from what the failure kept.
        // The one transfer uploads one video at a time: while another message's video is on its way, taking the
        // transfer over would give that video's address to this message. The re-upload does not start then.
        auto transfer = ChatVideoTransfer::shareTransfer();
        auto current = transfer->message();
        // A transfer that still holds this same message is not busy, so its own upload can be
        // started again. Nor is one whose message has left the sending state.
        const bool busy = transfer->state() == ChatVideoTransfer::kStateUploading && transfer->transferItem() &&
                          current && current != message && current->state() == ZRMessage::kStateSending;
        if (!busy) {
            transfer->setMessage(message);
        }
        // When busy is set the second test is not evaluated, so afreshUploadVideo() is not run on
        // a transfer that belongs to another message.
        if (busy || !transfer->afreshUploadVideo()) {
            // The upload could not start, yet the message shows as sending for kAfreshFailDelay
            // before it falls back to failed. This passing state is not committed; only the
            // failure that ends it is.
            message->setState(ZRMessage::kStateSending);
            updateState();
            if (mAfreshFailPerform != 0) {
                pf::RunLoop::main()->cancelPerform(mAfreshFailPerform);
            }
            std::weak_ptr<ChatMessageCell> weak = selfRef();
            mAfreshFailPerform = pf::RunLoop::main()->performAfterDelay(
                [weak, message] {
                    if (auto cell = weak.lock()) {
                        // Zeroed before anything else, so neither the destructor nor a later
                        // resend tries to cancel a call that has already run.
                        cell->mAfreshFailPerform = 0;
                        // The closure carries the message itself, because by now the reused cell
                        // may be showing another one.
                        cell->afreshFail(message);
                    } else {
                        message->setState(ZRMessage::kStateFailed);
                        MessagesMgr::sharedInstance()->commitMessage(message);
                    }
                },
                kAfreshFailDelay);
            return;
        }
    } else {
        // A text, or a video whose upload is done and only the message failed.
        message->send();
    }
    // Reached once the message was sent or its upload has started. The state is set before
    // updateState(), which reads it to show the spinner or the ring and makes this cell the
    // transfer's delegate when the upload is its own.
    message->setState(ZRMessage::kStateSending);
    MessagesMgr::sharedInstance()->commitMessage(message);
    updateState();
}

void ChatMessageCell::afreshFail(const std::shared_ptr<ZRMessage>& message) {
    message->setState(ZRMessage::kStateFailed);
    MessagesMgr::sharedInstance()->commitMessage(message);
    // The failure is stored in any case, but the marks are redrawn only if the cell still shows
    // this message.
    if (message == mMessage) {
        updateState();
    }
}

void ChatMessageCell::onPlayButtonPress() {
    pf::UIMenuController::sharedMenuController().setMenuVisible(false, true);
    if (!mMessage) {
        return;
    }
    ZRFullScreenMovieView::playMovieWithURLString(mMessage->content().value_or(std::string()), mSnapshotView.get(),
                                                  mSnapshotView->image());
}

void ChatMessageCell::onAvatar() {
    if (auto d = cellDelegate()) {
        d->chatMessageCellDidPressAvatar(*this);
    }
}

void ChatMessageCell::updateWithTransferItem(const std::shared_ptr<ZRVideoTransferItemInterface>& item) {
    // The transfer may have moved on to another video, or the cell to another message, since the
    // delegate was set. Progress that is not this message's is not drawn.
    if (item && showsTransferMessage(*ChatVideoTransfer::shareTransfer())) {
        mProgressView->setProgress(item->progress());
    }
}

void ChatMessageCell::transferCompleted(const std::string& url, std::uint32_t /*frame*/) {
    auto transfer = ChatVideoTransfer::shareTransfer();
    // Only the uploaded video's message takes the address.
    auto message = showsTransferMessage(*transfer) ? mMessage : nullptr;
    if (message) {
        // The transfer sends the message with this address right after: it stays sending until its receipt.
        message->setContent(url);
        message->setState(ZRMessage::kStateSending);
        // The snapshot's address is asked for again after setContent(), so that it can follow the
        // new content.
        UIImageView_WebCache::setImageWithURLString(
            *mSnapshotView, message->snapshotURLForSize(static_cast<int>(kSnapshotSide)).value_or(std::string()),
            nullptr);
        updateState();
    }
    // Has to come after updateState(), which may have made this cell the delegate again if the
    // transfer still counts as uploading. It is also done when the message did not match, as the
    // upload is over either way.
    transfer->setDelegate(nullptr);
    auto d = cellDelegate();
    // A reload is asked only of a delegate that is itself a view controller, and only if the
    // address was taken.
    if (d && message && dynamic_cast<pf::UIViewController*>(d.get())) {
        d->chatMessageReload(message);
    }
}

void ChatMessageCell::transferFailWithMessage(const std::shared_ptr<ZRMessage>& message) {
    // The failure may concern a message this cell no longer shows; in that case the marks, the
    // state and the delegate stay as they are.
    if (!message || !mMessage || message->msgId() != mMessage->msgId()) {
        return;
    }
    // Set on the cell's own object: the ids agree, but the transfer may hold a different object
    // for the same message.
    mMessage->setState(ZRMessage::kStateFailed);
    updateState();
    // After updateState() for the same reason as in transferCompleted(): that call could have
    // taken the delegate's place again.
    ChatVideoTransfer::shareTransfer()->setDelegate(nullptr);
    auto d = cellDelegate();
    if (d && dynamic_cast<pf::UIViewController*>(d.get())) {
        d->chatMessageReload(mMessage);
    }
}
