/*
 * Builds the views of a comment row once and refills them whenever the row is given another
 * comment. The refill rewrites the texts and the frames that depend on the comment, so a reused
 * row keeps nothing of the one before. Taps on the avatar and the name share one handler, while
 * taps in the content arrive through the rich text label's delegate call. Both routes end at the
 * weakly held screen and do nothing once it is gone.
 */
#include "feed/pages/comments/CommentCell.h"

#include "app/globals/ZRGlobals.h"
#include "app/shell/ZRViewController.h"
#include "core/model/ZRComment.h"
#include "media/cache/UIImageView+WebCache.h"
#include "platform/ui/kit/CALayer.h"
#include "platform/ui/kit/UIGestureRecognizer.h"
#include "platform/ui/kit/UIImageView.h"
#include "platform/ui/kit/UILabel.h"
#include "widgets/text/UIRichText.h"

namespace {

// The avatar ends at x 55 (10 + 45), which leaves 10 points before the name and the content at 65.
constexpr pf::CGRect kAvatarFrame{{10, 10}, {CommentCell::kAvatarSize, CommentCell::kAvatarSize}};
constexpr pf::CGRect kNameFrame{{65, 10}, {180, 24}};
constexpr pf::CGFloat kNameHeight = 24;
constexpr pf::CGFloat kContentX = 65;
constexpr pf::CGFloat kContentY = 35;
constexpr pf::CGFloat kContentMinHeight = 16;
// The time label's distance from the right edge, its top, width and height.
constexpr pf::CGFloat kTimeRightInset = 130;
constexpr pf::CGFloat kTimeY = 14;
constexpr pf::CGFloat kTimeWidth = 120;
constexpr pf::CGFloat kTimeHeight = 16;
// The avatar picture asked for, in points.
constexpr double kAvatarPictureSize = 34;

} // namespace

// Creation takes two steps because the initialiser needs shared and weak pointers to the cell,
// which exist only once make_shared owns it.
std::shared_ptr<CommentCell> CommentCell::create(const std::string& reuseIdentifier) {
    auto cell = std::make_shared<CommentCell>();
    if (!cell->initWithReuseIdentifier(reuseIdentifier)) {
        return nullptr;
    }
    return cell;
}

bool CommentCell::initWithReuseIdentifier(const std::string& reuseIdentifier) {
    if (!ZRTableViewCell::initWithStyleReuseIdentifier(pf::UITableViewCellStyleDefault, reuseIdentifier)) {
        return false;
    }
    setTintColor(gColorBackground);
    setSelectedTintColor(gColorSelectedTint);
    setSelectionStyle(pf::UITableViewCellSelectionStyleGray);
    setBackgroundColor(gColorBackground);

    // The cell holds its views, they hold the recognisers and those hold this closure; capturing
    // the cell strongly would close the circle and leak the row.
    std::weak_ptr<CommentCell> weak = std::static_pointer_cast<CommentCell>(self());
    auto onTap = [weak](pf::UIGestureRecognizer&) {
        if (auto cell = weak.lock()) {
            cell->onAvatarTap();
        }
    };

    pf::UIImageView* avatar = imageView();
    // Half of 45 is 22.5, which rounds the square into a circle; without the mask below, the
    // picture would still show its corners.
    avatar->layer()->setCornerRadius(kAvatarFrame.size.width / 2);
    avatar->layer()->setMasksToBounds(true);
    avatar->setImage(gDefaultAvatarImage);
    avatar->setUserInteractionEnabled(true);
    auto avatarTap = pf::UITapGestureRecognizer::create(onTap);
    avatarTap->setCancelsTouchesInView(true);
    avatar->addGestureRecognizer(avatarTap);

    mNameLabel = pf::UIView::create<pf::UILabel>(kNameFrame);
    mNameLabel->setBackgroundColor(gColorClear);
    mNameLabel->setTextColor(gColorWhite);
    mNameLabel->setTextAlignment(pf::UITextAlignmentLeft);
    mNameLabel->setFont(gBoldFont16);
    mNameLabel->setUserInteractionEnabled(true);
    // A recogniser belongs to one view, so the name gets its own, sharing the avatar's closure.
    mNameLabel->addGestureRecognizer(pf::UITapGestureRecognizer::create(onTap));
    contentView()->addSubview(mNameLabel);

    mContentLabel = RTRichTextLabel::create(pf::CGRectMake(kContentX, kContentY, kContentWidth, kContentMinHeight));
    mContentLabel->setDelegate(std::static_pointer_cast<RTRichTextLabelDelegate>(weak.lock()));
    mContentLabel->setBackgroundColor(gColorClear);
    mContentLabel->setFont(gFont13);
    mContentLabel->setTextColor(gColorTextLightGray);
    mContentLabel->setTagColor(gColorLink);
    contentView()->addSubview(mContentLabel);

    // On a screen 320 wide the label runs from x 190 to 310.
    mTimeLabel = pf::UIView::create<pf::UILabel>(
        pf::CGRectMake(gScreenBounds.size.width - kTimeRightInset, kTimeY, kTimeWidth, kTimeHeight));
    mTimeLabel->setBackgroundColor(gColorClear);
    mTimeLabel->setTextColor(gColorTextLightGray);
    mTimeLabel->setTextAlignment(pf::UITextAlignmentRight);
    mTimeLabel->setFont(gFont13);
    contentView()->addSubview(mTimeLabel);
    return true;
}

void CommentCell::setCommentInfo(const std::shared_ptr<ZRComment>& comment) {
    // Pointers are compared, not contents: a comment object changed in place is not shown again by
    // passing it once more. Null on a fresh cell also returns here and leaves the views as they
    // were built.
    if (comment == mCommentInfo) {
        return;
    }
    mCommentInfo = comment;
    UIImageView_WebCache::setImageWithURLString(
        *imageView(), comment ? comment->avatarURLForSize(kAvatarPictureSize).value_or(std::string()) : std::string(),
        gDefaultAvatarImage);
    mNameLabel->setText(comment ? comment->nickName().value_or(std::string()) : std::string());
    // Fitted from the whole name frame: a reused row's label is as narrow as the name it showed before.
    mNameLabel->setFrame(kNameFrame);
    // Fitting narrows the label to its text, so a tap on the empty space beside a short name does
    // not count as a tap on the name. The height is then put back to 24, because fitting changes
    // that too.
    mNameLabel->sizeToFit();
    pf::CGRect nameFrame = mNameLabel->frame();
    nameFrame.size.height = kNameHeight;
    mNameLabel->setFrame(nameFrame);
    mTimeLabel->setText(comment ? comment->timeString() : std::string());
    // The table derives the row's height from the same comment->height(), so the label and the row
    // have to keep using one value.
    const pf::CGFloat height = comment ? comment->height() : kContentMinHeight;
    mContentLabel->setFrame(pf::CGRectMake(kContentX, kContentY, kContentWidth, height));
    mContentLabel->setRichText(comment ? std::dynamic_pointer_cast<UIRichText>(comment->richText()) : nullptr);
}

void CommentCell::onAvatarTap() {
    auto delegate = mDelegate.lock();
    if (!delegate || !mCommentInfo) {
        return;
    }
    // Read once before navigating, so both calls name the same user even if the row is refilled in
    // between.
    const std::uint32_t userId = mCommentInfo->userId();
    delegate->navigateToUserCenterWithUserId(userId);
    // The screen is held as a plain ZRViewController, so the cast finds out whether it also
    // listens; one that does not still navigates.
    if (auto* listener = dynamic_cast<CommentCellDelegate*>(delegate.get())) {
        listener->avatarDidClickWithUserId(userId);
    }
}

void CommentCell::richTextLabelDidClickLink(RTRichTextLabel&, const std::string& link) {
    auto delegate = mDelegate.lock();
    // "@anna" passes "anna" on; a lone "@" has length 1 and is ignored, as it names nobody.
    if (delegate && link.size() > 1 && link.front() == '@') {
        delegate->navigateToUserCenterWithNickName(link.substr(1));
    }
}

void CommentCell::layoutSubviews() {
    ZRTableViewCell::layoutSubviews();
    // Set after the base class has laid out, so that its own placing of the image view does not
    // win.
    imageView()->setFrame(kAvatarFrame);
}
