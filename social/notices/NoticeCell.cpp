/*
 * Builds, fills and lays out one row of a notice list. dequeue takes a cell from the table or has
 * create make one, then passes the notice to setNotice; the subviews are made once, in
 * initWithReuseIdentifier, and refilled for later notices. mNotice is kept because layoutSubviews
 * reads its content height, the tap handlers its ids and the edit transitions its type. setNotice,
 * willTransitionToState and didTransitionToState together decide through showVideo whether the
 * snapshot and play button show, so that rule has to stay in step across them.
 */
#include "social/notices/NoticeCell.h"

#include <algorithm>

#include "app/globals/ZRGlobals.h"
#include "app/shell/ZRViewController.h"
#include "core/model/ZRNotice.h"
#include "feed/lists/KMFeedScreens.h"
#include "media/cache/UIImageView+WebCache.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/base/UIStringDrawing.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/UITableView.h"
#include "platform/ui/kit/CALayer.h"
#include "platform/ui/kit/UIButton.h"
#include "platform/ui/kit/UIGestureRecognizer.h"
#include "platform/ui/kit/UIImageView.h"
#include "platform/ui/kit/UILabel.h"
#include "platform/ui/kit/UINavigationController.h"
#include "widgets/text/UIRichText.h"
#include "widgets/util/UtilFunctions.h"

namespace {

constexpr pf::CGRect kAvatarFrame{{10, 10}, {45, 45}};
// The avatar ends at 10 + 45 = 55, so the text keeps 10 points from it. With kContentWidth the
// text ends at 65 + 175 = 240, again 10 points before the snapshot.
constexpr pf::CGFloat kTextX = 65;
constexpr pf::CGFloat kNameY = 12;
constexpr pf::CGFloat kNameHeight = 20;
constexpr pf::CGFloat kNameMaxWidth = 205;
// The say label starts this far right of the name's left edge plus its width.
constexpr pf::CGFloat kSayX = 70;
constexpr pf::CGFloat kSayWidth = 40;
constexpr pf::CGFloat kContentY = 30;
constexpr pf::CGFloat kContentWidth = 175;
constexpr pf::CGFloat kTimeWidth = 180;
constexpr pf::CGFloat kTimeHeight = 16;
constexpr pf::CGFloat kSnapshotX = 250;
constexpr pf::CGFloat kSnapshotSide = 60;
// The 11 centres the snapshot in a row of 82 points: (82 - 60) / 2 = 11. layoutSubviews works it
// out again for the real height.
constexpr pf::CGRect kSnapshotFrame{{kSnapshotX, 11}, {kSnapshotSide, kSnapshotSide}};
// The content height of a notice that has none.
constexpr pf::CGFloat kMinContentHeight = 24;

constexpr std::uint32_t kFollowType = 1;
constexpr std::uint32_t kPraiseType = 2;
constexpr std::uint32_t kDislikeType = 4;

} // namespace

namespace {

// Loaded at the first use that finds the picture, then kept.
std::shared_ptr<const pf::UIImage> keptImage(std::shared_ptr<const pf::UIImage>& kept, const char* name) {
    if (!kept) {
        kept = pf::UIImage::imageNamed(name);
    }
    return kept;
}

} // namespace

std::shared_ptr<const pf::UIImage> NoticeCell::defaultVideoImage() {
    // The two pictures need a static each: keptImage fills the variable it is given, so a shared
    // one would return whichever picture was loaded first.
    static std::shared_ptr<const pf::UIImage> image;
    return keptImage(image, kDefaultVideoImageName);
}

std::shared_ptr<const pf::UIImage> NoticeCell::removedVideoImage() {
    static std::shared_ptr<const pf::UIImage> image;
    return keptImage(image, kRemovedVideoImageName);
}

std::shared_ptr<NoticeCell> NoticeCell::create(const std::string& reuseIdentifier,
                                               const std::shared_ptr<ZRViewController>& viewController) {
    // Made and initialised in two steps because initWithReuseIdentifier takes weak references to
    // the cell, which need a shared_ptr that already owns it.
    auto cell = std::make_shared<NoticeCell>();
    if (!cell->initWithReuseIdentifier(reuseIdentifier, viewController)) {
        return nullptr;
    }
    return cell;
}

std::shared_ptr<NoticeCell> NoticeCell::dequeue(pf::UITableView& table,
                                                const std::shared_ptr<ZRViewController>& viewController,
                                                const std::shared_ptr<ZRNotice>& notice) {
    // The cast gives null when the table has no cell to reuse and also when that cell is of
    // another class; either way a new one is made. A reused cell keeps the screen it was created
    // with, since viewController goes only to a new one.
    auto cell = std::dynamic_pointer_cast<NoticeCell>(table.dequeueReusableCellWithIdentifier(kReuseIdentifier));
    if (!cell) {
        cell = create(kReuseIdentifier, viewController);
    }
    if (cell) {
        cell->setNotice(notice);
    }
    return cell;
}

bool NoticeCell::initWithReuseIdentifier(const std::string& reuseIdentifier,
                                         const std::shared_ptr<ZRViewController>& viewController) {
    if (!ZRTableViewCell::initWithStyleReuseIdentifier(pf::UITableViewCellStyleDefault, reuseIdentifier)) {
        return false;
    }
    mViewController = viewController;
    setTintColor(gColorBackground);
    setSelectedTintColor(gColorSelectedTint);

    // The handlers are stored in the cell's own subviews, so a strong capture would form a cycle
    // and the cell would not be freed. Locking at the tap keeps it alive until the handler
    // returns.
    std::weak_ptr<NoticeCell> weak = std::static_pointer_cast<NoticeCell>(self());
    auto onTap = [weak](pf::UIGestureRecognizer&) {
        if (auto cell = weak.lock()) {
            cell->onGoToUserCenter();
        }
    };

    mAvatarView = pf::UIView::create<pf::UIImageView>(kAvatarFrame);
    // Half of the 45 point side, 22.5, makes the square a circle. The radius alone does not cut
    // the picture, hence the masking that follows.
    mAvatarView->layer()->setCornerRadius(kAvatarFrame.size.width / 2);
    mAvatarView->layer()->setMasksToBounds(true);
    mAvatarView->setImage(gDefaultAvatarImage);
    // Image views and labels ignore touches by default, so the recognizer would get no taps
    // without this; the name label needs the same.
    mAvatarView->setUserInteractionEnabled(true);
    auto avatarTap = pf::UITapGestureRecognizer::create(onTap);
    avatarTap->setCancelsTouchesInView(true);
    mAvatarView->addGestureRecognizer(avatarTap);
    contentView()->addSubview(mAvatarView);

    mNameLabel = pf::UIView::create<pf::UILabel>(pf::CGRectMake(kTextX, kNameY, kNameMaxWidth, kNameHeight));
    mNameLabel->setTextColor(gColorWhite);
    mNameLabel->setFont(gBoldFont16);
    mNameLabel->setTextAlignment(pf::UITextAlignmentLeft);
    mNameLabel->setBackgroundColor(gColorClear);
    mNameLabel->setUserInteractionEnabled(true);
    // A second recognizer with the same handler, because a recognizer belongs to one view at a
    // time.
    mNameLabel->addGestureRecognizer(pf::UITapGestureRecognizer::create(onTap));
    contentView()->addSubview(mNameLabel);

    mSayLabel = pf::UIView::create<pf::UILabel>(pf::CGRectMake(kSayX, kNameY, kSayWidth, kNameHeight));
    mSayLabel->setBackgroundColor(gColorClear);
    mSayLabel->setTextColor(gColorTextLightGray);
    mSayLabel->setTextAlignment(pf::UITextAlignmentLeft);
    mSayLabel->setFont(gFont13);
    contentView()->addSubview(mSayLabel);

    mContentLabel = RTRichTextLabel::create(pf::CGRectMake(kTextX, kContentY, kContentWidth, kMinContentHeight));
    mContentLabel->setDelegate(std::static_pointer_cast<RTRichTextLabelDelegate>(weak.lock()));
    mContentLabel->setBackgroundColor(gColorClear);
    mContentLabel->setFont(gFont13);
    mContentLabel->setTextColor(gColorTextLightGray);
    mContentLabel->setTagColor(gColorLink);
    contentView()->addSubview(mContentLabel);

    mTimeLabel =
        pf::UIView::create<pf::UILabel>(pf::CGRectMake(kTextX, kContentY + kMinContentHeight, kTimeWidth, kTimeHeight));
    mTimeLabel->setBackgroundColor(gColorClear);
    mTimeLabel->setTextColor(gColorTextLightGray);
    mTimeLabel->setTextAlignment(pf::UITextAlignmentLeft);
    mTimeLabel->setFont(pf::UIFont::systemFontOfSize(12));
    contentView()->addSubview(mTimeLabel);

    mSnapshotView = pf::UIView::create<pf::UIImageView>(kSnapshotFrame);
    contentView()->addSubview(mSnapshotView);

    // Shares the snapshot's frame and is added after it, so it lies on top and takes the touch.
    mPlayButton = pf::UIButton::buttonWithType(pf::UIButtonTypeCustom);
    mPlayButton->setFrame(kSnapshotFrame);
    mPlayButton->setImage(pf::UIImage::imageNamed(kPlayImageName), pf::UIControlStateNormal);
    mPlayButton->setShowsTouchWhenHighlighted(true);
    mPlayButton->addTarget(
        weak,
        [weak](pf::UIControl&, pf::UIEvent*) {
            if (auto cell = weak.lock()) {
                cell->onPlay();
            }
        },
        pf::UIControlEventTouchUpInside);
    contentView()->addSubview(mPlayButton);

    // Sits at the top for now; layoutSubviews moves it to the bottom edge once the row's height is
    // known.
    mLineView = pf::UIView::create<pf::UIView>(pf::CGRectMake(0, 0, gScreenBounds.size.width, 1));
    mLineView->setBackgroundColor(gColorSeparator);
    contentView()->addSubview(mLineView);
    return true;
}

// Gives the labels and pictures a value on either path, null notice included, so that a reused row
// does not keep what it showed before. Positions that depend on the row's height or the name's
// width are left to layoutSubviews.
void NoticeCell::setNotice(const std::shared_ptr<ZRNotice>& notice) {
    mNotice = notice;
    mNameLabel->setText(notice ? notice->nickName().value_or(std::string()) : std::string());
    // Fitted from the whole name frame: a reused row's label is as narrow as the name it showed before.
    mNameLabel->setFrame(pf::CGRectMake(kTextX, kNameY, kNameMaxWidth, kNameHeight));
    mNameLabel->sizeToFit();
    UIImageView_WebCache::setImageWithURLString(
        *mAvatarView, notice ? notice->URLStringForSmallAvatar().value_or(std::string()) : std::string(),
        gDefaultAvatarImage);
    mTimeLabel->setText(notice ? relativeTimeStringFromDateText(notice->time().value_or(std::string()))
                               : std::string());
    const auto snapshotURL = notice ? notice->snapshotURLForSize(kSnapshotSide) : std::nullopt;
    // The placeholder tells the two cases apart: the default picture while a known URL loads, the
    // removed one when the notice gives no URL or there is no notice.
    if (snapshotURL) {
        UIImageView_WebCache::setImageWithURLString(*mSnapshotView, *snapshotURL, defaultVideoImage());
    } else {
        UIImageView_WebCache::setImageWithURLString(*mSnapshotView, std::string(), removedVideoImage());
    }

    const pf::CGFloat contentHeight = notice ? notice->contentHeight() : kMinContentHeight;
    mContentLabel->setFrame(pf::CGRectMake(kTextX, kContentY, kContentWidth, contentHeight));
    // An empty row borrows the follow type, so the visibility test at the end hides its video
    // without a case of its own.
    const std::uint32_t type = notice ? notice->type() : kFollowType;
    if (!notice) {
        // An empty row: no text, no video.
        mContentLabel->setText(std::string());
        mSayLabel->setText(std::string());
    } else if (type == kFollowType || type == kPraiseType || type == kDislikeType) {
        const char* key = type == kFollowType   ? "NOTICE_FOLLOW_YOU"
                          : type == kPraiseType ? "NOTICE_SEND_FLOWER"
                                                : "NOTICE_SEND_SHIT";
        mContentLabel->setText(pf::localizedString(key));
        // A reused row may still carry the prompt of a comment.
        mSayLabel->setText(std::string());
    } else {
        // A comment, and any type this row does not know, shows the notice's own text.
        mContentLabel->setRichText(std::dynamic_pointer_cast<UIRichText>(notice->richText()));
        mSayLabel->setText(pf::localizedString("COMMENT_PROMPT"));
    }
    // Not while the delete button shows: the video comes back when the row returns to its default state.
    showVideo(type != kFollowType && !showingDeleteConfirmation());
    // Two notices can differ in content height or name width while the cell's bounds stay the
    // same, so the new layout has to be asked for.
    setNeedsLayout();
}

// The button is a sibling of the snapshot, not its child: hiding the snapshot alone would leave a
// button that can still be tapped.
void NoticeCell::showVideo(bool shown) {
    mSnapshotView->setHidden(!shown);
    mPlayButton->setHidden(!shown);
}

void NoticeCell::layoutSubviews() {
    ZRTableViewCell::layoutSubviews();
    const pf::CGFloat height = bounds().size.height;
    const std::string name = mNameLabel->text();
    // Measured with the label's own font and capped at 205. A name 80 points wide runs from 65 to
    // 145 and puts the say label at 70 + 80 = 150, a gap of 5.
    const pf::CGFloat nameWidth = std::min(kNameMaxWidth, pf::UIStringDrawing::sizeWithFont(name, gBoldFont16).width);
    mNameLabel->setFrame(pf::CGRectMake(kTextX, kNameY, nameWidth, kNameHeight));
    mSayLabel->setFrame(pf::CGRectMake(kSayX + nameWidth, kNameY, kSayWidth, kNameHeight));
    const pf::CGFloat contentHeight = mNotice ? mNotice->contentHeight() : kMinContentHeight;
    mContentLabel->setFrame(pf::CGRectMake(kTextX, kContentY, kContentWidth, contentHeight));
    // Follows the text down: a content height of 24 puts the time at 54, one of 40 at 70.
    mTimeLabel->setFrame(pf::CGRectMake(kTextX, contentHeight + kContentY, kTimeWidth, kTimeHeight));
    // Centred in the actual row: 82 points give a y of 11, 100 points give 20. The button gets the
    // same frame so that the two stay aligned.
    const pf::CGRect snapshot = pf::CGRectMake(kSnapshotX, (height - kSnapshotSide) / 2, kSnapshotSide, kSnapshotSide);
    mSnapshotView->setFrame(snapshot);
    mPlayButton->setFrame(snapshot);
    // The last point inside the row, so y is 81 in a row of 82.
    mLineView->setFrame(pf::CGRectMake(0, height - 1, gScreenBounds.size.width, 1));
}

// ---- actions

void NoticeCell::onPlay() {
    // Locked once, so the screen stays alive through the push. An empty row, a screen that is gone
    // or one outside a navigation controller makes the tap do nothing.
    auto host = mViewController.lock();
    auto screens = KMFeedScreens::shared();
    if (!mNotice || !host || !screens || !host->navigationController()) {
        return;
    }
    if (auto screen = screens->makeCommentScreenForMovieId(mNotice->movieId())) {
        host->navigationController()->pushViewController(screen, true);
    }
}

void NoticeCell::onGoToUserCenter() {
    auto host = mViewController.lock();
    if (host && mNotice) {
        host->navigateToUserCenterWithUserId(mNotice->senderId());
    }
}

void NoticeCell::richTextLabelDidClickLink(RTRichTextLabel&, const std::string& link) {
    auto host = mViewController.lock();
    // A lone "@" names nobody and is ignored, as is a link that starts with anything else. "@anna"
    // is passed on as "anna".
    if (host && link.size() > 1 && link.front() == '@') {
        host->navigateToUserCenterWithNickName(link.substr(1));
    }
}

// ---- edit states

void NoticeCell::willTransitionToState(unsigned state) {
    ZRTableViewCell::willTransitionToState(state);
    // Hidden before the change starts, so the video does not lie under the incoming delete button.
    // A return to the default state shows nothing yet; that waits for didTransitionToState.
    if (state != pf::UITableViewCellStateDefaultMask) {
        showVideo(false);
    }
}

void NoticeCell::didTransitionToState(unsigned state) {
    ZRTableViewCell::didTransitionToState(state);
    if (state == pf::UITableViewCellStateDefaultMask) {
        // The type is read again from mNotice, as the cell may have been given another notice
        // since the video was hidden; a follow notice or an empty row stays without one.
        showVideo(mNotice && mNotice->type() != kFollowType);
    }
}
