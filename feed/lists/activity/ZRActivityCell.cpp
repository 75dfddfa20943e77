/*
 * A table row for one user and that user's video: author line, snapshot, title, action buttons and
 * a strip of praiser avatars. A screen creates the cell, then hands it records through setUser and
 * setMovie; the cell attaches itself to both as a delegate, so later changes come back through
 * recordDidUpdate and redraw just the half concerned. Taps go to the records, the player, the
 * hosting controller or the share menu. Failed requests and report or delete replies arrive as
 * notifications. Callbacks hold the cell weakly, and the controller is held weakly too, so each
 * use locks it first.
 */
#include "feed/lists/activity/ZRActivityCell.h"

#include <algorithm>
#include <cmath>

#include "app/globals/ZRGlobals.h"
#include "core/packets/ZRResponseText.h"
#include "app/shell/ZRFailureToast.h"
#include "app/shell/ZRViewController.h"
#include "core/client/ZRClient.h"
#include "core/client/ZRClientUserInterface.h"
#include "core/commands/KXAPI.h"
#include "core/commands/ZRCommandNotifications.h"
#include "core/commands/ZRPacketAddFollowingSend.h"
#include "core/commands/ZRPacketCancelPraiseSend.h"
#include "core/commands/ZRPacketGivePraiseSend.h"
#include "core/model/KMPraiser.h"
#include "core/model/ZRMovie.h"
#include "core/model/ZRUser.h"
#include "core/packets/ZRPacketRecvBase.h"
#include "feed/lists/KMFeedScreens.h"
#include "feed/lists/share/ZRVideoShare.h"
#include "media/cache/UIImageView+WebCache.h"
#include "media/playback/ZRPlayerView.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Timer.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/base/UIStringDrawing.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/CALayer.h"
#include "platform/ui/kit/UIButton.h"
#include "platform/ui/kit/UIGestureRecognizer.h"
#include "platform/ui/kit/UIImageView.h"
#include "platform/ui/kit/UILabel.h"
#include "platform/ui/kit/UINavigationController.h"
#include "widgets/controls/KXToastView.h"
#include "widgets/controls/ZRLiteLabel.h"
#include "widgets/controls/ZRSnapshotView.h"
#include "widgets/text/UIRichText.h"

namespace {

constexpr const char* kDeleteMovieOK = "kDeleteMovieOK";
constexpr const char* kDeleteMovieFailed = "kDeleteMovieFailed";
constexpr const char* kReportOK = "kReportOK";
constexpr const char* kReportFailed = "kReportFailed";

// The y of the title, and the base of everything under it. On a 320-point-wide screen the square
// snapshot, which starts at 70, ends exactly here: 70 + 320 = 390.
constexpr pf::CGFloat kTitleTop = 390;
// The strip's y for a title of height 0: the buttons take 390 to 420 and 9 points of air follow.
// updateMoviePart adds the real title height.
constexpr pf::CGFloat kPraiserStripTop = 429;
// One avatar of 30 points plus a gap of 9. Both the placing of the avatars and the mapping of a
// tap to a praiser use it, so the two stay in step.
constexpr pf::CGFloat kPraiserPitch = 39;
constexpr pf::CGFloat kPraiserSide = 30;
// Taps this close to the strip's left end pick no praiser.
constexpr pf::CGFloat kPraiserTapDeadZone = 18;
// The length of each half of the zoom: 0.15 s out and 0.15 s back, 0.3 s in all.
constexpr double kPraiseZoomDuration = 0.15;
constexpr pf::CGFloat kPraiseZoomScale = 1.6;

// The lite labels take their text as a shared immutable string, with a null pointer for no text,
// so the string is copied once into shared storage here.
ZRLiteLabel::Text textOf(const std::string& text) {
    return std::make_shared<const std::string>(text);
}

// One of the row's grey buttons below the title.
std::shared_ptr<pf::UIButton> makeBarButton(const std::string& title, const char* imageName) {
    // The button gets no frame here, since its y depends on the title height; updateMoviePart
    // places it.
    auto button = pf::UIButton::buttonWithType(pf::UIButtonTypeCustom);
    button->setBackgroundImage(pf::UIImage::imageNamed("list_icon_bg_1.png"), pf::UIControlStateNormal);
    button->setBackgroundImage(pf::UIImage::imageNamed("list_icon_bg_2.png"), pf::UIControlStateHighlighted);
    button->setContentHorizontalAlignment(pf::UIControlContentHorizontalAlignmentCenter);
    button->setContentEdgeInsets(pf::UIEdgeInsetsMake(0, 0, 0, 0));
    button->titleLabel()->setFont(gFont14);
    button->setTitleColor(gColorTextLightGray, pf::UIControlStateNormal);
    button->setTitle(title, pf::UIControlStateNormal);
    button->setImage(pf::UIImage::imageNamed(imageName), pf::UIControlStateNormal);
    return button;
}

} // namespace

ZRActivityCell::ZRActivityCell() = default;

ZRActivityCell::~ZRActivityCell() {
    // The run loop holds a scheduled timer as well, so dropping our pointer alone would leave it
    // repeating with no cell to serve.
    if (mClockTimer) {
        mClockTimer->invalidate();
    }
    // The records and the notification centre hold this cell weakly: its entries lapse with it.
    pf::NotificationCenter::defaultCenter().removeObserver(static_cast<const void*>(this));
}

// Builds the views once per cell; the records come later and only refill them. The cell must
// already be owned by a shared_ptr, because shared_from_this is used here, which is also why this
// work can't be done in the constructor.
bool ZRActivityCell::initWithReuseIdentifier(const std::string& reuseIdentifier,
                                             const std::shared_ptr<ZRViewController>& viewController) {
    if (!ZRTableViewCell::initWithStyleReuseIdentifier(pf::UITableViewCellStyleDefault, reuseIdentifier)) {
        return false;
    }
    mViewController = viewController;
    const pf::CGFloat W = gScreenBounds.size.width;
    // The handlers below are stored in views that the cell owns. Capturing a strong pointer in
    // them would make a cycle and keep the cell alive for good.
    std::weak_ptr<ZRActivityCell> weak = std::static_pointer_cast<ZRActivityCell>(shared_from_this());
    // Turns a method without parameters into a control handler that does nothing once the cell is
    // gone.
    auto action = [weak](void (ZRActivityCell::*method)()) {
        return [weak, method](pf::UIControl&, pf::UIEvent*) {
            if (auto cell = weak.lock()) {
                ((*cell).*method)();
            }
        };
    };

    setClipsToBounds(true);
    setAutoresizesSubviews(false);
    setSelectionStyle(pf::UITableViewCellSelectionStyleNone);
    setTintColor(gColorBackground);
    pf::UIView* content = contentView();
    content->setClipsToBounds(true);

    mSeparatorView = pf::UIView::create<pf::UIView>(pf::CGRectZero);
    mSeparatorView->setBackgroundColor(gColorSeparator);
    content->addSubview(mSeparatorView);

    // Makes a new recognizer on each call, since a recognizer belongs to one view and both the
    // avatar and the name need one.
    auto userCenterTap = [weak]() {
        auto tap = pf::UITapGestureRecognizer::create([weak](pf::UIGestureRecognizer&) {
            if (auto cell = weak.lock()) {
                cell->onUserCenter();
            }
        });
        // The touched view still gets its touches when the tap is recognized.
        tap->setCancelsTouchesInView(false);
        return tap;
    };

    mAvatarView = pf::UIView::create<pf::UIImageView>(pf::CGRectMake(9, 12, 45, 45));
    mAvatarView->setBackgroundColor(gColorSeparator);
    mAvatarView->setImage(gDefaultAvatarImage);
    mAvatarView->setContentMode(pf::UIViewContentModeScaleToFill);
    // Half of the 45-point side, which makes the avatar a circle; it must change together with the
    // frame.
    mAvatarView->layer()->setCornerRadius(22.5);
    mAvatarView->layer()->setMasksToBounds(true);
    mAvatarView->layer()->setBorderColor(gColorLightGray);
    mAvatarView->layer()->setBorderWidth(1);
    mAvatarView->setUserInteractionEnabled(true);
    mAvatarView->addGestureRecognizer(userCenterTap());
    content->addSubview(mAvatarView);

    mNameLabel = ZRLiteLabel::create(pf::CGRectMake(62, 9, 30, 30));
    mNameLabel->setBackgroundColor(gColorClear);
    mNameLabel->setTextColor(gColorWhite);
    mNameLabel->setTextAlignment(pf::UITextAlignmentLeft);
    mNameLabel->setFont(gBoldFont16);
    mNameLabel->setUserInteractionEnabled(true);
    mNameLabel->addGestureRecognizer(userCenterTap());
    content->addSubview(mNameLabel);

    mGenderView = pf::UIView::create<pf::UIImageView>(pf::CGRectMake(0, 0, 13, 13));
    mGenderView->setContentMode(pf::UIViewContentModeScaleToFill);
    content->addSubview(mGenderView);

    mTimeLabel = ZRLiteLabel::create(pf::CGRectMake(62, 40, 140, 15));
    mTimeLabel->setBackgroundColor(gColorClear);
    mTimeLabel->setTextColor(gColorTextLightGray);
    mTimeLabel->setTextAlignment(pf::UITextAlignmentLeft);
    mTimeLabel->setFont(gFont14);
    content->addSubview(mTimeLabel);

    mDistanceLabel = ZRLiteLabel::create(pf::CGRectMake(211, 40, 100, 15));
    mDistanceLabel->setBackgroundColor(gColorClear);
    mDistanceLabel->setTextColor(gColorTextLightGray);
    mDistanceLabel->setTextAlignment(pf::UITextAlignmentRight);
    mDistanceLabel->setFont(gFont14);
    content->addSubview(mDistanceLabel);

    mSnapshotView = ZRSnapshotView::create(pf::CGRectMake(0, 70, W, W), pf::UIActivityIndicatorViewStyleWhiteLarge);
    mSnapshotView->playButton()->addTarget(weak, action(&ZRActivityCell::onPlay), pf::UIControlEventTouchUpInside);
    content->addSubview(mSnapshotView);

    // The height stays 0 until updateMoviePart knows the title's height.
    mActivityLabel = RTRichTextLabel::create(pf::CGRectMake(9, kTitleTop, 302, 0));
    mActivityLabel->setFont(gFont16);
    mActivityLabel->setTextColor(gColorWhite);
    mActivityLabel->setTagColor(gColorLink);
    mActivityLabel->setDelegate(std::static_pointer_cast<RTRichTextLabelDelegate>(weak.lock()));
    content->addSubview(mActivityLabel);

    // Neither this button nor the followed label is added to the row here. updateUserPart puts in
    // at most one of them, depending on the relation to the user.
    mFollowButton = pf::UIButton::buttonWithType(pf::UIButtonTypeCustom);
    mFollowButton->setFrame(pf::CGRectMake(255, 9, 65, 30));
    mFollowButton->titleLabel()->setTextAlignment(pf::UITextAlignmentLeft);
    mFollowButton->titleLabel()->setFont(gFont14);
    mFollowButton->setContentHorizontalAlignment(pf::UIControlContentHorizontalAlignmentRight);
    mFollowButton->setContentEdgeInsets(pf::UIEdgeInsetsMake(0, 0, 0, 9));
    mFollowButton->setTitleColor(gColorAccent, pf::UIControlStateNormal);
    mFollowButton->setTitle(" " + pf::localizedString("FOLLOW"), pf::UIControlStateNormal);
    mFollowButton->setImage(pf::UIImage::imageNamed("list_icon_add_1.png"), pf::UIControlStateNormal);
    mFollowButton->setImage(pf::UIImage::imageNamed("list_icon_add_2.png"), pf::UIControlStateHighlighted);
    // Nobody on the black list is followed: the button is greyed, and a touch on it says why (a tap heard only
    // while the button is greyed, as the button itself then takes no touch).
    mFollowButton->setTitleColor(gColorTextGray, pf::UIControlStateDisabled);
    mFollowButton->setImage(pf::UIImage::imageNamed("list_icon_add_3.png"), pf::UIControlStateDisabled);
    mFollowButton->addTarget(weak, action(&ZRActivityCell::onFollow), pf::UIControlEventTouchUpInside);
    mGreyedFollowTap = pf::UITapGestureRecognizer::create([weak](pf::UIGestureRecognizer&) {
        if (auto cell = weak.lock()) {
            cell->onFollow();
        }
    });
    // Off at first, as the button starts enabled. updateUserPart keeps the two in opposite states,
    // so one touch runs onFollow once.
    mGreyedFollowTap->setEnabled(false);
    mFollowButton->addGestureRecognizer(mGreyedFollowTap);

    // Ends where the follow button's title and the distance end, 9 points from the row's edge ("Followed" is wider
    // than the button's 65 points less its inset).
    mFollowedLabel = pf::UIView::create<pf::UILabel>(pf::CGRectMake(236, 9, 75, 30));
    mFollowedLabel->setBackgroundColor(gColorClear);
    mFollowedLabel->setTextColor(gColorTextLightGray);
    mFollowedLabel->setTextAlignment(pf::UITextAlignmentRight);
    mFollowedLabel->setFont(gFont14);
    mFollowedLabel->setText(pf::localizedString("FOLLOWED"));

    mReplyButton = makeBarButton(pf::localizedString("COMMENT"), "list_icon_comment_1.png");
    mReplyButton->addTarget(weak, action(&ZRActivityCell::onComment), pf::UIControlEventTouchUpInside);
    content->addSubview(mReplyButton);

    const std::string praiseTitle = " " + pf::localizedString("PRAISE");
    mPraiseButton = makeBarButton(praiseTitle, "list_icon_good_1.png");
    // The highlighted state carries its own title, so whoever changes the word has to set both
    // states, as updateMoviePart does.
    mPraiseButton->setTitle(praiseTitle, pf::UIControlStateHighlighted);
    mPraiseButton->addTarget(weak, action(&ZRActivityCell::onSendPraise), pf::UIControlEventTouchUpInside);
    content->addSubview(mPraiseButton);

    mOtherButton = makeBarButton(pf::localizedString("MORE"), "list_icon_more_1.png");
    mOtherButton->addTarget(weak, action(&ZRActivityCell::onOther), pf::UIControlEventTouchUpInside);
    content->addSubview(mOtherButton);

    mPraiserLayoutView = pf::UIView::create<pf::UIView>(pf::CGRectZero);
    mPraiserLayoutView->setBackgroundColor(gColorBackground);
    mPraiserLayoutView->setClipsToBounds(true);
    mPraiserLayoutView->addGestureRecognizer(pf::UITapGestureRecognizer::create([weak](pf::UIGestureRecognizer& tap) {
        if (auto cell = weak.lock()) {
            cell->onPraiserTap(tap);
        }
    }));
    // Avatar i starts at 39 * i + 9 inside the strip: 9, 48, 87 and so on. These frames stay
    // fixed; updateMoviePart only fills, shows and hides the views.
    for (std::size_t i = 0; i < mPraiserViews.size(); ++i) {
        auto view = pf::UIView::create<pf::UIImageView>(
            pf::CGRectMake(kPraiserPitch * static_cast<pf::CGFloat>(i) + 9, 0, kPraiserSide, kPraiserSide));
        view->layer()->setCornerRadius(kPraiserSide / 2);
        view->layer()->setMasksToBounds(true);
        mPraiserLayoutView->addSubview(view);
        mPraiserViews[i] = view;
    }
    content->addSubview(mPraiserLayoutView);

    mShowPraisesButton = pf::UIButton::buttonWithType(pf::UIButtonTypeCustom);
    mShowPraisesButton->titleLabel()->setTextAlignment(pf::UITextAlignmentRight);
    mShowPraisesButton->titleLabel()->setFont(gFont14);
    mShowPraisesButton->setContentHorizontalAlignment(pf::UIControlContentHorizontalAlignmentRight);
    mShowPraisesButton->setContentEdgeInsets(pf::UIEdgeInsetsMake(0, 0, 0, 9));
    mShowPraisesButton->setTitleColor(gColorTextLightGray, pf::UIControlStateNormal);
    mShowPraisesButton->setTitle(pf::localizedString("MORE"), pf::UIControlStateNormal);
    mShowPraisesButton->addTarget(weak, action(&ZRActivityCell::onShowLikes), pf::UIControlEventTouchUpInside);
    content->addSubview(mShowPraisesButton);
    return true;
}

// Null once the controller is gone. The pointer doesn't keep the controller alive, so callers
// should use it at once and not store it.
ZRViewController* ZRActivityCell::viewController() const {
    return mViewController.lock().get();
}

void ZRActivityCell::setUser(const std::shared_ptr<ZRUser>& user) {
    auto self =
        std::static_pointer_cast<ZRRecordDelegate>(std::static_pointer_cast<ZRActivityCell>(shared_from_this()));
    // Attaching only on a change keeps a repeated call with the same user from registering the
    // cell twice, and detaching stops the previous user's updates from reaching a reused cell. The
    // row is redrawn below in either case.
    if (mUser != user) {
        if (mUser) {
            mUser->detachDelegate(self);
        }
        mUser = user;
        if (mUser) {
            mUser->attachDelegate(self);
        }
    }
    if (mUser) {
        // The row shows the state of every record of its user (a follow made elsewhere shows here).
        mUser->registerRecord();
    }
    updateUserPart();
}

void ZRActivityCell::setMovie(const std::shared_ptr<ZRMovie>& movie) {
    auto self =
        std::static_pointer_cast<ZRRecordDelegate>(std::static_pointer_cast<ZRActivityCell>(shared_from_this()));
    if (mMovie != movie) {
        if (mMovie) {
            mMovie->detachDelegate(self);
            // The player has to hear that this snapshot view is leaving the old movie before
            // mMovie is replaced; afterwards the view stands for the new one.
            ZRPlayerView::viewWillLeaveMovie(mSnapshotView.get());
        }
        mMovie = movie;
        if (mMovie) {
            mMovie->attachDelegate(self);
        }
    }
    if (mMovie) {
        mMovie->registerRecord();
    }
    // A redraw in the middle of the praise zoom would change the button's image under the
    // animation. animationDidStop redraws from whatever mMovie is by then, so a movie set during
    // the zoom still shows up.
    if (!mAnimating) {
        updateMoviePart();
    }
    ZRPlayerView::followMovieInView(mMovie, mSnapshotView.get());
}

void ZRActivityCell::setFrame(pf::CGRect frame) {
    ZRTableViewCell::setFrame(frame);
    // The player is told of the pairing of movie and snapshot view again whenever the movie, the
    // frame or the superview changes, as the table moves cells about while scrolling.
    ZRPlayerView::followMovieInView(mMovie, mSnapshotView.get());
}

void ZRActivityCell::willMoveToSuperview(pf::UIView* newSuperview) {
    ZRTableViewCell::willMoveToSuperview(newSuperview);
    // A null superview means the cell is being taken out of the table. This runs before the
    // removal, so the player can let go while the view is still in place.
    if (!newSuperview) {
        ZRPlayerView::viewWillLeaveMovie(mSnapshotView.get());
    }
}

void ZRActivityCell::didMoveToSuperview() {
    ZRTableViewCell::didMoveToSuperview();
    ZRPlayerView::followMovieInView(mMovie, mSnapshotView.get());
}

// Drops both follow views for good; there is no way back for this cell. The flag matters as much
// as the removal: updateUserPart returns on it before it would use the two pointers that are null
// from here on. Call it after the init method, which creates the views.
void ZRActivityCell::setHidesFollowing() {
    if (mFollowButton) {
        mFollowButton->removeFromSuperview();
        mFollowButton.reset();
    }
    if (mFollowedLabel) {
        mFollowedLabel->removeFromSuperview();
        mFollowedLabel.reset();
    }
    mHidesFollowing = true;
}

void ZRActivityCell::recordDidUpdate(const std::shared_ptr<ZRRecord>& record) {
    if (!record) {
        return;
    }
    // Records are compared by identity, so an update from a record the cell no longer shows falls
    // through both tests and is ignored.
    if (record == std::static_pointer_cast<ZRRecord>(mUser)) {
        updateUserPart();
    } else if (record == std::static_pointer_cast<ZRRecord>(mMovie)) {
        updateMoviePart();
    }
}

// Refills the author line and picks the follow control. It runs on every setUser and on each
// update of the user, so it must give the same result when repeated.
void ZRActivityCell::updateUserPart() {
    if (!mUser) {
        return;
    }
    UIImageView_WebCache::setImageWithURLString(*mAvatarView, mUser->avatarThumbnailURL().value_or(std::string()),
                                                gDefaultAvatarImage);
    mGenderView->setImage(mUser->gender() == 1 ? gMaleIconImage : gFemaleIconImage);
    const std::string& distance = mUser->distanceForDisplay();
    const std::string nickName = mUser->nickName().value_or(std::string());
    mDistanceLabel->setText(textOf(distance));
    mNameLabel->setText(textOf(nickName));

    // The name takes what the distance text leaves; the label cuts it at the tail and the icon follows it.
    const pf::CGFloat W = gScreenBounds.size.width;
    // Example for a width of 320: a distance text 60 points wide leaves 320 - 60 - 100 = 160 for
    // the name, so a name of 200 points is cut to 160. Widths are rounded up so that a fraction of
    // a point doesn't cut the last letter, and the outer max keeps a very long distance from
    // giving a negative width.
    const pf::CGFloat room = W - std::ceil(pf::UIStringDrawing::sizeWithFont(distance, gFont14).width) - 100;
    const pf::CGFloat width = std::max<pf::CGFloat>(
        0, std::min(std::ceil(pf::UIStringDrawing::sizeWithFont(nickName, gBoldFont16).width), room));
    mNameLabel->setFrame(pf::CGRectMake(62, 9, width, 30));
    // The name label ends at 62 + width, and the centre of the 13-point icon lies 16 further on,
    // which leaves a gap of 9.5 points. For a width of 160 the centre is at 238.
    mGenderView->setCenter(pf::CGPointMake(width + 78, 24));

    if (mHidesFollowing) {
        return;
    }
    if (isOwnMovie()) {
        // One's own video: there is nobody to follow.
        mFollowButton->removeFromSuperview();
        mFollowedLabel->removeFromSuperview();
        return;
    }
    // Any relation other than 0 shows the label in place of the button. The one not wanted is
    // removed first, so the two are not in the row together even when the relation flips while the
    // cell is on screen.
    if (mUser->relation() != 0) {
        mFollowButton->removeFromSuperview();
        contentView()->addSubview(mFollowedLabel);
    } else {
        mFollowedLabel->removeFromSuperview();
        mFollowButton->setEnabled(mUser->canFollow());
        mGreyedFollowTap->setEnabled(!mUser->canFollow());
        contentView()->addSubview(mFollowButton);
    }
}

// The clock runs only while the cell is in a window. Cells waiting for reuse or on a covered
// screen therefore cost no timer, and a cell that comes back gets a fresh one.
void ZRActivityCell::didMoveToWindow() {
    ZRTableViewCell::didMoveToWindow();
    if (!window()) {
        if (mClockTimer) {
            mClockTimer->invalidate();
            mClockTimer.reset();
        }
        return;
    }
    // The text may have aged while the cell was out of the window, and the timer's first tick is a
    // whole interval away.
    refreshRelativeTime();
    // A move straight from one window to another keeps the running timer; a second one would tick
    // beside it with nothing left to invalidate the first.
    if (mClockTimer) {
        return;
    }
    std::weak_ptr<ZRActivityCell> weak = std::static_pointer_cast<ZRActivityCell>(shared_from_this());
    mClockTimer = pf::Timer::createWithInterval(kRelativeTimeRefresh, true, [weak](pf::Timer&) {
        if (auto cell = weak.lock()) {
            cell->refreshRelativeTime();
        }
    });
    // The common modes include the one used while a finger scrolls, so the times keep moving
    // during a long scroll.
    pf::RunLoop::main()->addTimer(mClockTimer, pf::kRunLoopCommonModes);
}

void ZRActivityCell::refreshRelativeTime() {
    if (mMovie) {
        mTimeLabel->setText(textOf(mMovie->localizedDate()));
    }
}

// Lays out and fills everything below the author line. All positions are fixed offsets plus the
// title height t. With t = 40 the title takes 390 to 430, the buttons 430 to 460 and the praiser
// strip 469 to 499.
void ZRActivityCell::updateMoviePart() {
    const pf::CGFloat W = gScreenBounds.size.width;
    if (!mMovie) {
        // An author without a video: the row ends under an empty snapshot, and nothing of a video it showed before
        // stays in a reused cell.
        mActivityLabel->setRichText(nullptr);
        mActivityLabel->setFrame(pf::CGRectMake(9, kTitleTop, 302, 0));
        mTimeLabel->setText(nullptr);
        mSnapshotView->setImageWithURLString(std::string());
        mPraiserLayoutView->setHidden(true);
        updatePraiseCount();
        mSeparatorView->setFrame(pf::CGRectMake(0, kTitleTop - 1, W, 1));
        return;
    }
    const pf::CGFloat t = mMovie->titleHeight();
    mActivityLabel->setFrame(pf::CGRectMake(9, kTitleTop, 302, t));
    // A title of another type than UIRichText gives null here, which shows as no text, just like
    // the row without a video.
    mActivityLabel->setRichText(std::dynamic_pointer_cast<UIRichText>(mMovie->titleRichText()));

    const pf::CGFloat y = kTitleTop + t;
    mReplyButton->setFrame(pf::CGRectMake(9, y, 65, 30));
    mPraiseButton->setFrame(pf::CGRectMake(83, y, 65, 30));
    mOtherButton->setFrame(pf::CGRectMake(157, y, 65, 30));

    mTimeLabel->setText(textOf(mMovie->localizedDate()));
    mSnapshotView->setImageWithURLString(mMovie->snapshotURL().value_or(std::string()));

    const std::string praiseTitle = " " + pf::localizedString(mMovie->praiseSent() ? "PRAISED" : "PRAISE");
    mPraiseButton->setImage(
        pf::UIImage::imageNamed(mMovie->praiseSent() ? "list_icon_good_2.png" : "list_icon_good_1.png"),
        pf::UIControlStateNormal);
    mPraiseButton->setTitle(praiseTitle, pf::UIControlStateNormal);
    mPraiseButton->setTitle(praiseTitle, pf::UIControlStateHighlighted);

    const auto& praisers = mMovie->praisers();
    // The movie may list more praisers than there are avatar views, or fewer; the smaller number
    // bounds both the strip's width and the loop's reads. With six shown the strip is 39 * 6 + 18
    // = 252 wide and ends just before the count button at 255.
    const std::size_t shown = std::min(praisers.size(), mPraiserViews.size());
    mPraiserLayoutView->setFrame(
        pf::CGRectMake(0, kPraiserStripTop + t, kPraiserPitch * static_cast<pf::CGFloat>(shown) + 18, kPraiserSide));
    mPraiserLayoutView->setHidden(praisers.empty());
    for (std::size_t i = 0; i < mPraiserViews.size(); ++i) {
        auto& view = *mPraiserViews[i];
        // A null praiser leaves its place empty and the later ones don't move up, so a place in
        // the strip stays equal to the index in the list, which onPraiserTapAtX relies on.
        if (i < shown && praisers[i]) {
            UIImageView_WebCache::setImageWithURLString(
                view, praisers[i]->avatarURLForSize(kPraiserSide).value_or(std::string()), gDefaultAvatarImage);
            view.setHidden(false);
        } else {
            view.setHidden(true);
        }
    }

    mShowPraisesButton->setFrame(pf::CGRectMake(255, kPraiserStripTop + t, 65, 30));
    updatePraiseCount();

    // Leaves 25 points under the last visible part. With t = 40 and no praisers the line is at 429
    // + 40 + 16 = 485, below buttons ending at 460; with praisers it is at 524, below a strip
    // ending at 499.
    mSeparatorView->setFrame(pf::CGRectMake(0, kPraiserStripTop + t + (praisers.empty() ? 16 : 55), W, 1));
    mReplyButton->setTitle(mMovie->commentCount() < 1 ? pf::localizedString("COMMENT")
                                                      : std::to_string(mMovie->commentCount()),
                           pf::UIControlStateNormal);
}

void ZRActivityCell::updatePraiseCount() {
    // The number shown is the movie's own count, which can exceed the list of praisers held. Both
    // have to be non-empty, because the button stands beside the strip and the strip is hidden
    // when the list is empty.
    if (mMovie && mMovie->praiseCount() > 0 && !mMovie->praisers().empty()) {
        // The count and the word apart ("9 Like"), as the praise button keeps its word apart from its heart.
        mShowPraisesButton->setTitle(std::to_string(mMovie->praiseCount()) + " " + pf::localizedString("PRAISE"),
                                     pf::UIControlStateNormal);
        mShowPraisesButton->setHidden(false);
    } else {
        mShowPraisesButton->setTitle(std::string(), pf::UIControlStateNormal);
        mShowPraisesButton->setHidden(true);
    }
}

// ---- actions

void ZRActivityCell::onSendPraise() {
    if (!mMovie) {
        return;
    }
    // Start listening before the request goes out, so that its failure can't arrive unheard.
    observeTakenBack();
    // The button is a toggle: a press on a praised video takes the praise back, without the zoom.
    if (mMovie->praiseSent()) {
        mMovie->cancelPraise();
        return;
    }
    mMovie->sendPraise();
    // Praise, cancel and praise again within 0.3 s sends all the requests but lets the first zoom
    // finish. A second pair of animations would bring a second animationDidStop and clear the flag
    // too early.
    if (mAnimating) {
        return;
    }
    mAnimating = true;
    const pf::CATransform3D zoomed = pf::CATransform3DMakeScale(kPraiseZoomScale, kPraiseZoomScale, 1);
    const double now = pf::CACurrentMediaTime();
    pf::CALayer* layer = mPraiseButton->imageView()->layer();

    auto zoomOut = pf::CABasicAnimation::animationWithKeyPath("transform");
    zoomOut->setFromValue(pf::CATransform3DIdentity);
    zoomOut->setToValue(zoomed);
    zoomOut->setBeginTime(now);
    zoomOut->setDuration(kPraiseZoomDuration);
    zoomOut->setRemovedOnCompletion(true);
    layer->addAnimation(zoomOut, "zoomOut");

    auto restoration = pf::CABasicAnimation::animationWithKeyPath("transform");
    restoration->setFromValue(zoomed);
    restoration->setToValue(pf::CATransform3DIdentity);
    // The way back starts at the moment the way out ends; the two are chained by their begin
    // times, not by a callback. Both are removed when done, and the layer's own transform, which
    // they don't touch, shows again.
    restoration->setBeginTime(now + kPraiseZoomDuration);
    restoration->setDuration(kPraiseZoomDuration);
    restoration->setRemovedOnCompletion(true);
    // Only the second half reports its end, so animationDidStop comes once per zoom.
    restoration->setDelegate(std::static_pointer_cast<pf::CAAnimationDelegate>(
        std::static_pointer_cast<ZRActivityCell>(shared_from_this())));
    layer->addAnimation(restoration, "restoration");
}

// The finished flag is ignored on purpose of state: an interrupted zoom must clear mAnimating as
// well, or setMovie would go on skipping its redraw and the cell would keep showing an old video.
void ZRActivityCell::animationDidStop(pf::CAAnimation*, bool) {
    mPraiseButton->imageView()->layer()->setTransform(pf::CATransform3DIdentity);
    mAnimating = false;
    updateMoviePart();
}

void ZRActivityCell::onUserCenter() {
    auto host = mViewController.lock();
    if (host && mUser) {
        host->navigateToUserCenterWithUserId(mUser->userId());
    }
}

// Reached from the enabled button and from the tap on the greyed one. A reason against following
// is shown as a toast and ends it; otherwise the request is sent if the user can be followed, with
// the failure observers in place first.
void ZRActivityCell::onFollow() {
    if (!mUser) {
        return;
    }
    if (const std::string why = mUser->whyNotFollowable(); !why.empty()) {
        KXToastView::sharedInstance()->showTitle(why);
        return;
    }
    if (mUser->canFollow()) {
        observeTakenBack();
        mUser->addFollowing();
    }
}

void ZRActivityCell::onPlay() {
    if (mMovie) {
        // The image already on screen is handed over with the movie; it may be null if the
        // snapshot hasn't loaded.
        ZRPlayerView::playMovie(mMovie, mSnapshotView->image(), mSnapshotView.get());
    }
}

void ZRActivityCell::onComment() {
    auto host = mViewController.lock();
    auto screens = KMFeedScreens::shared();
    if (!mMovie || !host || !screens) {
        return;
    }
    // The header of a comment screen opens that screen's input box.
    if (screens->beginCommentInput(*host, std::string())) {
        return;
    }
    auto screen = screens->makeCommentScreen(mUser, mMovie);
    if (screen && host->navigationController()) {
        host->navigationController()->pushViewController(screen, true);
    }
}

void ZRActivityCell::onShowLikes() {
    auto host = mViewController.lock();
    auto screens = KMFeedScreens::shared();
    if (!mMovie || !host || !screens) {
        return;
    }
    auto screen = screens->makePraiserList(mMovie, false);
    if (screen && host->navigationController()) {
        host->navigationController()->pushViewController(screen, true);
    }
}

void ZRActivityCell::onPraiserTap(pf::UIGestureRecognizer& recognizer) {
    // The x is taken relative to the strip, the same coordinates the avatar frames use.
    onPraiserTapAtX(recognizer.locationInView(mPraiserLayoutView.get()).x);
}

void ZRActivityCell::onPraiserTapAtX(pf::CGFloat x) {
    auto host = mViewController.lock();
    if (!mMovie || !host || x <= kPraiserTapDeadZone) {
        return;
    }
    // Any praiser of the video can be picked: the strip's end past the sixth avatar picks the seventh.
    const auto index = static_cast<std::size_t>((x - 4.5) / kPraiserPitch);
    const auto& praisers = mMovie->praisers();
    if (index < praisers.size() && praisers[index]) {
        host->pushUserCenterWithUserId(praisers[index]->userId());
    }
}

void ZRActivityCell::onOther() {
    // The flag tells the menu whether the video is somebody else's. The accessory button's handler
    // asks the same question again to choose between reporting and deleting.
    ZRSocialShareMenu::displayWithDelegate(std::static_pointer_cast<ZRSocialShareMenuDelegate>(
                                               std::static_pointer_cast<ZRActivityCell>(shared_from_this())),
                                           !isOwnMovie());
}

void ZRActivityCell::richTextLabelDidClickLink(RTRichTextLabel&, const std::string& link) {
    auto host = mViewController.lock();
    // Only links of the form "@name" with at least one character after the sign lead anywhere:
    // "@anna" opens the user centre of "anna", while a lone "@" or another kind of link is
    // ignored.
    if (host && link.size() > 1 && link.front() == '@') {
        host->navigateToUserCenterWithNickName(link.substr(1));
    }
}

// ---- share, report and delete

bool ZRActivityCell::isOwnMovie() const {
    // Compares the row's user with the one signed in, by id, since the two may be different record
    // objects. Without a client, a signed-in user or a row user the answer is false, and the row
    // is treated as somebody else's.
    auto client = ZRClient::sharedClient();
    auto me = client ? client->currentUser() : nullptr;
    return mUser && me && mUser->userId() == me->userId();
}

void ZRActivityCell::socialShareMenuDidSelectIndex(ZRSocialShareMenu&, unsigned index) {
    const auto* target = ZRSocialShareMenu::targetAtIndex(index);
    auto snapshot = mSnapshotView->image();
    // Nothing to share before the snapshot has loaded.
    if (!target || !snapshot || !mMovie) {
        return;
    }
    const std::string title = mMovie->videoTitle().value_or(std::string());
    // Puts the title in place of the first "%@" and skips its two characters: "See %@ now" with
    // the title "Cats" becomes "See Cats now". A format without the mark is returned unchanged.
    auto fill = [&title](const std::string& format) {
        const auto at = format.find("%@");
        return at == std::string::npos ? format : format.substr(0, at) + title + format.substr(at + 2);
    };
    std::optional<std::string> shareTitle;
    std::optional<std::string> description;
    // The first target gets the whole sentence as its title and no description; the others get the
    // bare title with the sentence as description.
    if (index == 0) {
        shareTitle = fill(pf::localizedString("SHARE_OTHER_VIDEO_TO_WEIXIN"));
    } else {
        shareTitle = title;
        description = fill(pf::localizedString("SHARE_OTHER_VIDEO"));
    }
    const auto content =
        ZRVideoShare::contentForMovieId(mMovie->movieId(), shareTitle, description, snapshot, mMovie->snapshotURL());
    ZRVideoShare::shareTellingFailure(target->platform, content);
}

void ZRActivityCell::socialShareMenuDidClickAccessoryButton(ZRSocialShareMenu&) {
    auto alert = pf::UIAlertView::createWithTitle(
        pf::localizedString(isOwnMovie() ? "DELETE_MOVIE_PROMPT" : "REPORT_PROMPT"), std::string(),
        std::static_pointer_cast<pf::UIAlertViewDelegate>(std::static_pointer_cast<ZRActivityCell>(shared_from_this())),
        pf::localizedString("CANCEL"), {pf::localizedString("OK")});
    if (alert) {
        alert->show();
    }
}

void ZRActivityCell::socialShareMenuDidDismiss(ZRSocialShareMenu&) {}

void ZRActivityCell::alertViewClickedButtonAtIndex(pf::UIAlertView&, long buttonIndex) {
    // Button 0 is the cancel button given to the alert, so 1 is OK. The movie is tested again
    // because the cell may have lost it while the alert was open.
    if (buttonIndex != 1 || !mMovie) {
        return;
    }
    if (auto host = mViewController.lock()) {
        // The waiting state started here is ended by onReply, on success and on failure alike.
        host->startWaiting();
    }
    if (isOwnMovie()) {
        // The observers go in before the request in both branches, so that even an immediate reply
        // finds them.
        observeReplies(false);
        mMovie->discard();
    } else {
        observeReplies(true);
        KXAPI::reportVideo(static_cast<std::int32_t>(mMovie->movieId()));
    }
}

void ZRActivityCell::observeReplies(bool report) {
    // Clears an earlier pair first; otherwise a second report or deletion would have its reply
    // handled twice.
    stopObservingReplies();
    std::weak_ptr<ZRActivityCell> weak = std::static_pointer_cast<ZRActivityCell>(shared_from_this());
    auto& center = pf::NotificationCenter::defaultCenter();
    const char* const names[] = {report ? kReportOK : kDeleteMovieOK, report ? kReportFailed : kDeleteMovieFailed};
    for (const char* name : names) {
        center.addObserver(weak, name, nullptr, [weak, report](const pf::Notification& notification) {
            if (auto cell = weak.lock()) {
                cell->onReply(notification, report);
            }
        });
    }
}

void ZRActivityCell::observeTakenBack() {
    // Registers once per cell and stays registered until the destructor, whichever movies the cell
    // shows in between. Without the flag each press would add another set, and one failure would
    // then show several messages.
    if (mObservesTakenBack) {
        return;
    }
    mObservesTakenBack = true;
    std::weak_ptr<ZRActivityCell> weak = std::static_pointer_cast<ZRActivityCell>(shared_from_this());
    auto& center = pf::NotificationCenter::defaultCenter();
    for (const char* name : {ZRNotificationName::kGivePraiseFailed, ZRNotificationName::kCancelPraiseFailed,
                             ZRNotificationName::kAddFollowFail}) {
        center.addObserver(weak, name, nullptr, [weak](const pf::Notification& notification) {
            if (auto cell = weak.lock()) {
                cell->onTakenBack(notification);
            }
        });
    }
}

// Tells the user that a praise, its cancelling or a follow has been undone. Each branch asks two
// things: that the failed request concerns the record shown now, as the cell may have been reused
// since, and that the record's state really stands as before the press. It therefore counts on the
// record having been set back before this runs.
void ZRActivityCell::onTakenBack(const pf::Notification& notification) {
    // Only a cell on screen speaks: the same record may be shown by cells of screens further down.
    if (!window()) {
        return;
    }
    const pf::Id reply = notification.object();
    if (auto give = ZRFailedRequest<ZRPacketGivePraiseSend>(reply)) {
        // "Already praised" keeps the like.
        if (mMovie && give->movieId() == static_cast<std::int32_t>(mMovie->movieId()) && !mMovie->praiseSent()) {
            ZRShowTakenBack("PRAISE_TAKEN_BACK", reply);
        }
    } else if (auto cancel = ZRFailedRequest<ZRPacketCancelPraiseSend>(reply)) {
        if (mMovie && cancel->videoId() == mMovie->movieId() && mMovie->praiseSent()) {
            ZRShowTakenBack("CANCEL_PRAISE_TAKEN_BACK", reply);
        }
    } else if (auto follow = ZRFailedRequest<ZRPacketAddFollowingSend>(reply)) {
        // A cell without follow controls stays silent, as the follow wasn't made from it.
        if (!mHidesFollowing && mUser && follow->followingId() == mUser->userId() && mUser->relation() == 0) {
            ZRShowTakenBack("FOLLOW_TAKEN_BACK", reply);
        }
    }
}

// Removes by name, not everything at once: the failure observers of observeTakenBack must survive,
// since mObservesTakenBack would keep them from being added again.
void ZRActivityCell::stopObservingReplies() {
    auto& center = pf::NotificationCenter::defaultCenter();
    for (const char* name : {kDeleteMovieOK, kDeleteMovieFailed, kReportOK, kReportFailed}) {
        center.removeObserver(static_cast<const void*>(this), name);
    }
}

void ZRActivityCell::onReply(const pf::Notification& notification, bool report) {
    // Done before the controller is looked up, so the observers go even when the screen has gone.
    // Either notification of the pair ends the wait for both.
    stopObservingReplies();
    auto host = mViewController.lock();
    if (!host) {
        return;
    }
    // A failure says so; a report's success says what the server says.
    if (notification.name() == kReportFailed || notification.name() == kDeleteMovieFailed) {
        host->stopWaitingWithTitle(ZRFailureText(notification.object()));
    } else if (report) {
        host->stopWaitingWithTitle(ZRResponseText(notification.object()));
    } else {
        // A deletion that worked needs no message, so only the waiting state ends.
        host->stopWaiting();
    }
}
