/*
 * Shows one upload and turns the row's buttons into calls on its transfer item. The views are
 * built once on initialisation; setTransferItem then makes the cell a delegate of the item, and
 * the item's notifications lead to updateUI, which reads the whole state afresh and asks for a
 * layout. layoutSubviews places the views by what updateUI has hidden. Cancelling takes two steps,
 * a prompt and its answer, with the item remembered in between.
 */
#include "feed/lists/transfer/VideoTransferCell.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "app/globals/ZRGlobals.h"
#include "feed/lists/share/ZRVideoShare.h"
#include "media/transfer/ZRVideoTransferItem.h"
#include "media/transfer/ZRVideoTransferManager.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Format.h"
#include "platform/ui/graphics/UIImage.h"

namespace {

// Taken from each side of the picture only: a 40 x 40 button shows it in the middle 20 x 20 but
// still takes touches on its full frame.
constexpr pf::CGFloat kButtonInset = 10;
// The reason under the failure text: two lines of this size fit the row beneath it.
constexpr pf::CGFloat kReasonFontSize = 11;

std::shared_ptr<pf::UIButton> makeButton(pf::CGRect frame, const char* image, const char* highlightedImage, bool insets,
                                         bool glow) {
    auto button = pf::UIButton::buttonWithType(pf::UIButtonTypeCustom);
    button->setFrame(frame);
    button->setImage(pf::UIImage::imageNamed(image), pf::UIControlStateNormal);
    // Without a second picture the button has just its normal one; those callers ask for the glow
    // instead.
    if (highlightedImage) {
        button->setImage(pf::UIImage::imageNamed(highlightedImage), pf::UIControlStateHighlighted);
    }
    if (insets) {
        button->setImageEdgeInsets(pf::UIEdgeInsetsMake(kButtonInset, kButtonInset, kButtonInset, kButtonInset));
    }
    button->setShowsTouchWhenHighlighted(glow);
    return button;
}

} // namespace

VideoTransferCell::~VideoTransferCell() = default;

bool VideoTransferCell::initWithStyleReuseIdentifier(pf::UITableViewCellStyle style,
                                                     const std::string& reuseIdentifier) {
    // The base class goes first, since the label, image view and content view used below belong to
    // it. When it fails, nothing is built.
    if (!ZRTableViewCell::initWithStyleReuseIdentifier(style, reuseIdentifier)) {
        return false;
    }
    const pf::CGFloat W = gScreenBounds.size.width;
    // The cell must already be owned by a shared_ptr here, as shared_from_this needs one. The
    // reference is weak because the cell owns the buttons whose handlers hold it; a strong one
    // would form a cycle and keep the cell alive for good.
    std::weak_ptr<VideoTransferCell> weakSelf = std::static_pointer_cast<VideoTransferCell>(shared_from_this());

    setTintColor(gColorBackground);
    textLabel()->setTextAlignment(pf::UITextAlignmentLeft);
    textLabel()->setBackgroundColor(gColorClear);
    textLabel()->setTextColor(pf::UIColor::colorWithRed(1, 0, 0, 1));
    textLabel()->setFont(gBoldFont16);
    imageView()->setFrame(pf::CGRectMake(5, 5, 44, 44));

    mTriangleView = pf::UIImageView::createWithImage(pf::UIImage::imageNamed("user_center/triangle.png"));
    mTriangleView->setBackgroundColor(gColorClear);
    contentView()->addSubview(mTriangleView);

    // The empty frame is a placeholder; layoutSubviews gives the bar its place, and likewise the
    // labels.
    mProgressView = KMProgressBar::create(pf::CGRectZero);
    contentView()->addSubview(mProgressView);

    mProgressLabel = pf::UIView::create<pf::UILabel>();
    mProgressLabel->setBackgroundColor(gColorClear);
    mProgressLabel->setTextColor(gColorWhite);
    mProgressLabel->setTextAlignment(pf::UITextAlignmentRight);
    mProgressLabel->setFont(gFont14);
    contentView()->addSubview(mProgressLabel);

    mReasonLabel = pf::UIView::create<pf::UILabel>();
    mReasonLabel->setBackgroundColor(gColorClear);
    mReasonLabel->setTextColor(gColorTextLightGray);
    mReasonLabel->setFont(pf::UIFont::systemFontOfSize(kReasonFontSize));
    mReasonLabel->setNumberOfLines(2);
    mReasonLabel->setHidden(true);
    contentView()->addSubview(mReasonLabel);

    // Turns a method without arguments into a button handler. The locked pointer keeps the cell
    // alive until the method returns, even if the action makes its other owners let go of it.
    auto action = [weakSelf](void (VideoTransferCell::*method)()) {
        return [weakSelf, method](pf::UIControl&, pf::UIEvent*) {
            if (auto cell = weakSelf.lock()) {
                ((*cell).*method)();
            }
        };
    };

    // Neither action view is added to the row here. updateUI installs one of them as the accessory
    // view, and the members keep both alive while they are not shown.
    mFailedActionView = pf::UIView::create(pf::CGRectMake(0, 0, 80, 40));
    mFailedActionView->setBackgroundColor(gColorClear);
    mCancelButton = makeButton(pf::CGRectMake(0, 0, 40, 40), "user_center/cancel.png", nullptr, true, true);
    mCancelButton->addTarget(weakSelf, action(&VideoTransferCell::onCancel), pf::UIControlEventTouchUpInside);
    mFailedActionView->addSubview(mCancelButton);
    mRetryButton = makeButton(pf::CGRectMake(40, 0, 40, 40), "user_center/refresh.png", nullptr, true, true);
    mRetryButton->addTarget(weakSelf, action(&VideoTransferCell::onRetry), pf::UIControlEventTouchUpInside);
    mFailedActionView->addSubview(mRetryButton);

    // Share takes 0 to 140 and close 160 to 200, which leaves a gap of 20 points between them.
    mFinishActionView = pf::UIView::create(pf::CGRectMake(0, 0, 200, 40));
    mFinishActionView->setBackgroundColor(gColorClear);
    mShareButton = makeButton(pf::CGRectMake(0, 0, 140, 40), "user_center/btn_ulshare_pyq1.png",
                              "user_center/btn_ulshare_pyq2.png", false, false);
    mShareButton->addTarget(weakSelf, action(&VideoTransferCell::onShare), pf::UIControlEventTouchUpInside);
    mFinishActionView->addSubview(mShareButton);
    mCloseButton = makeButton(pf::CGRectMake(160, 0, 40, 40), "user_center/me_icon_close_1.png",
                              "user_center/me_icon_close_2.png", true, true);
    mCloseButton->addTarget(weakSelf, action(&VideoTransferCell::onClose), pf::UIControlEventTouchUpInside);
    mFinishActionView->addSubview(mCloseButton);

    // Starts at 53.5 and is half a point high, so it ends exactly at the row's lower edge of 54.
    mSeparatorView = pf::UIView::create(pf::CGRectMake(0, kRowHeight - 0.5f, W, 0.5f));
    mSeparatorView->setBackgroundColor(gColorSeparator);
    contentView()->addSubview(mSeparatorView);
    return true;
}

// The cast is needed because shared_from_this yields a base class pointer. The result shares the
// cell's ownership, so attaching and detaching name the same object.
std::shared_ptr<ZRVideoTransferItemDelegate> VideoTransferCell::asItemDelegate() {
    return std::static_pointer_cast<VideoTransferCell>(shared_from_this());
}

void VideoTransferCell::setTransferItem(std::shared_ptr<ZRVideoTransferItem> item) {
    if (item == mTransferItem) {
        return;
    }
    // The old item is detached before the pointer is replaced, so that its later notifications do
    // not redraw a row that shows something else. Null is allowed: it ends the observation and
    // leaves the row in the progress state at 0%.
    if (mTransferItem) {
        mTransferItem->detachDelegate(asItemDelegate());
    }
    mTransferItem = std::move(item);
    if (mTransferItem) {
        mTransferItem->attachDelegate(asItemDelegate());
    }
    updateUI();
}

void VideoTransferCell::updateUI() {
    const auto& item = mTransferItem;
    // Failure takes precedence, so at most one of the two flags is true. With neither, which
    // includes having no item, the row shows the progress.
    const bool failed = item && item->isFailed();
    const bool finished = item && !failed && item->isFinished();
    const std::string reason = failed ? item->failureText().value_or(std::string()) : std::string();
    mReasonLabel->setText(reason);
    // The hidden flag also steers layoutSubviews: a failure without a reason leaves the failure
    // text the full height of the row.
    mReasonLabel->setHidden(reason.empty());
    if (failed) {
        textLabel()->setText(pf::localizedString("TRANSFERING_FAILED"));
        setAccessoryView(mFailedActionView);
    } else if (finished) {
        textLabel()->setText(std::string());
        setAccessoryView(mFinishActionView);
    } else {
        textLabel()->setText(std::string());
        setAccessoryView(nullptr);
    }

    imageView()->setImage(item ? item->snapshot() : nullptr);
    float progress = item ? item->progress() : 0;
    // Converting NaN or infinity to int below would be undefined behaviour, so such a progress
    // counts as 0.
    if (!std::isfinite(progress)) {
        progress = 0;
    }
    mProgressView->setProgress(progress);
    // Truncated rather than rounded: 0.999 gives 99%, and 100% appears only when the progress
    // reaches 1.
    mProgressLabel->setText(pf::stringWithFormat("%d%%", int(std::trunc(progress * 100))));
    mProgressView->setHidden(failed || finished);
    mProgressLabel->setHidden(failed || finished);
    // Needed because the frames of the failure text and the reason depend on the state just set.
    setNeedsLayout();
}

void VideoTransferCell::onCancel() {
    if (!mTransferItem) {
        return;
    }
    // Remembered apart from mTransferItem so that the answer applies to the upload the prompt was
    // opened for, even if the row is given another item meanwhile.
    mCancellingItem = mTransferItem;
    std::weak_ptr<pf::UIAlertViewDelegate> delegate = std::static_pointer_cast<VideoTransferCell>(shared_from_this());
    auto alert = pf::UIAlertView::createWithTitle(pf::localizedString("DELETE_UPLOADING_MOVIE_PROMPT"), std::string(),
                                                  delegate, pf::localizedString("CANCEL"), {pf::localizedString("OK")});
    if (alert) {
        alert->show();
    }
}

void VideoTransferCell::alertViewClickedButtonAtIndex(pf::UIAlertView& alertView, long buttonIndex) {
    (void)alertView;
    // The remembered item is taken and cleared whatever the answer, so one prompt cancels at most
    // one upload. Index 1 is the OK button, after the cancel button at 0. Nothing happens if the
    // item has gone in the meantime.
    auto item = mCancellingItem.lock();
    mCancellingItem.reset();
    if (buttonIndex != 1 || !item) {
        return;
    }
    if (auto manager = ZRVideoTransferManager::sharedManager()) {
        manager->cancelItem(item);
    }
}

void VideoTransferCell::onRetry() {
    if (mTransferItem) {
        mTransferItem->startUploading();
    }
}

void VideoTransferCell::onClose() {
    // The local copy keeps the item alive through close(), during which the cell may be given
    // another item and drop its own reference.
    if (auto item = mTransferItem) {
        item->close();
    }
}

void VideoTransferCell::onShare() {
    auto item = mTransferItem;
    // The item is asked again because its state counts at the time of the touch, not when the row
    // was last drawn.
    if (!item || !item->isFinished()) {
        return;
    }
    // The localized text is the format and the video's title its argument; an item without a title
    // puts an empty string there.
    const auto title = pf::stringWithFormat(pf::localizedString("SHARE_MY_VIDEO_TO_WEIXIN").c_str(),
                                            item->title().value_or(std::string()));
    const auto content =
        ZRVideoShare::contentForMovieId(item->movieId(), title, std::nullopt, item->snapshot(), item->snapshotUrl());
    // The answer comes later, when this row may show another upload, so the listener refers to the
    // shared item and not to the cell. Being weak, it does not prolong the item's life, and an
    // item already gone is left alone.
    std::weak_ptr<ZRVideoTransferItem> weakItem = item;
    ZRVideoShare::shareTellingFailure(kSharePlatform, content, [weakItem] {
        // The finished row goes once the platform has the video.
        if (auto shared = weakItem.lock()) {
            shared->close();
        }
    });
}

// This and the three notifications below ignore their argument and redraw from mTransferItem, so
// the row does not depend on the order in which they arrive.
void VideoTransferCell::transferItemDidUpdate(const std::shared_ptr<ZRVideoTransferItemInterface>&) {
    updateUI();
}

void VideoTransferCell::transferItemDidUploadFile(const std::shared_ptr<ZRVideoTransferItemInterface>&) {
    updateUI();
}

void VideoTransferCell::transferItemDidFail(const std::shared_ptr<ZRVideoTransferItemInterface>&) {
    updateUI();
}

void VideoTransferCell::transferItemDidFinishUploading(const std::shared_ptr<ZRVideoTransferItemInterface>&) {
    updateUI();
}

void VideoTransferCell::layoutSubviews() {
    // The base class lays out first; the frames set below then replace its own for the image view
    // and text label.
    ZRTableViewCell::layoutSubviews();
    const pf::CGSize size = contentView()->bounds().size;
    const pf::CGFloat w = size.width, h = size.height;
    imageView()->setFrame(pf::CGRectMake(5, 5, 44, 44));
    const pf::CGRect image = imageView()->frame();
    // Half of 44 added to the offset of 5 puts the triangle's centre at (27, 27).
    mTriangleView->setCenter(pf::CGPointMake(pf::CGRectGetMidX(image), pf::CGRectGetMidY(image)));
    // For a content view of 320 x 54 the bar runs from 54 to 270 at y 22, and the percentage,
    // aligned right, ends at 310 with its top at 19.
    mProgressView->setFrame(pf::CGRectMake(54, (h - 10) / 2, w - 104, 10));
    mProgressLabel->setFrame(pf::CGRectMake(w - 55, (h - 16) / 2, 45, 16));
    // The failure text starts where the bar does: the platform's own place for it follows the snapshot's pixel
    // size, not the 44 points it is shown in, and would push the text under the buttons. With a reason it moves up
    // and the reason takes two lines beneath it.
    const pf::CGFloat textWidth = std::max<pf::CGFloat>(0, w - 54 - 5);
    // At a height of 54 the failure text takes 2 to 22 and the reason 22 to 54, which leaves 32
    // points for its two lines. The width is kept from going negative when the content view is
    // narrower than 59 points.
    if (mReasonLabel->isHidden()) {
        textLabel()->setFrame(pf::CGRectMake(54, 0, textWidth, h));
    } else {
        textLabel()->setFrame(pf::CGRectMake(54, 2, textWidth, 20));
        mReasonLabel->setFrame(pf::CGRectMake(54, 22, textWidth, h - 22));
    }
}
