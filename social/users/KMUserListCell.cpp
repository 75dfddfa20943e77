/*
 * Shows one user in a row and keeps the accessory in step with the follow relation. setUser is the
 * entry: it moves the delegate registration to the new user, fills the texts and images, then
 * picks the accessory. Later reports from the user arrive in recordDidUpdate and redo the
 * accessory alone. A tap goes through onFollow to the user object, and a failed follow returns
 * through the notification centre. The cell must be owned by a shared_ptr, since both setup and
 * registration call shared_from_this.
 */
#include "social/users/KMUserListCell.h"

#include <algorithm>
#include <cmath>

#include "app/globals/ZRGlobals.h"
#include "app/shell/ZRFailureToast.h"
#include "core/commands/ZRCommandNotifications.h"
#include "core/commands/ZRPacketAddFollowingSend.h"
#include "core/model/ZRClientUser.h"
#include "core/model/ZRUser.h"
#include "core/services/ZRCoreServices.h"
#include "media/cache/UIImageView+WebCache.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/CALayer.h"
#include "platform/ui/kit/UIButton.h"
#include "platform/ui/kit/UIImageView.h"
#include "platform/ui/kit/UILabel.h"

// Construction and setup are separate because initWithReuseIdentifier calls shared_from_this,
// which works only once a shared_ptr owns the cell.
std::shared_ptr<KMUserListCell> KMUserListCell::create(const std::string& reuseIdentifier, int displayMode) {
    auto cell = std::make_shared<KMUserListCell>();
    if (!cell->initWithReuseIdentifier(reuseIdentifier, displayMode)) {
        return nullptr;
    }
    return cell;
}

// shared_from_this is no longer usable during destruction, so the user is passed null and the
// notification centre the raw address.
KMUserListCell::~KMUserListCell() {
    if (mUser) {
        // This cell's entry has lapsed with it: detaching null drops it.
        mUser->detachDelegate(nullptr);
    }
    pf::NotificationCenter::defaultCenter().removeObserver(static_cast<const void*>(this));
}

bool KMUserListCell::initWithReuseIdentifier(const std::string& reuseIdentifier, int displayMode) {
    if (!ZRTableViewCell::initWithStyleReuseIdentifier(pf::UITableViewCellStyleDefault, reuseIdentifier)) {
        return false;
    }
    // Settled before any subview is built, because the mode decides whether the gender view exists
    // and where the detail line starts.
    mDisplayMode = (displayMode >= kDisplayModeAgeAndPlace && displayMode <= kDisplayModeDate)
                       ? displayMode
                       : kDisplayModeAgeAndPlace;
    setTintColor(gColorBackground);
    setSelectedTintColor(gColorSelectedTint);
    pf::UIView* content = contentView();
    content->setAutoresizesSubviews(false);

    mAvatarView = pf::UIView::create<pf::UIImageView>(pf::CGRectMake(9, 9, 45, 45));
    // Half of the 45-point side, which turns the square into a circle. Masking is needed as well,
    // or the image would still show its corners.
    mAvatarView->layer()->setCornerRadius(22.5);
    mAvatarView->layer()->setMasksToBounds(true);
    mAvatarView->setImage(gDefaultAvatarImage);
    content->addSubview(mAvatarView);

    mNameLabel = pf::UIView::create<pf::UILabel>(pf::CGRectMake(63, 9, 175, 20));
    mNameLabel->setBackgroundColor(gColorClear);
    mNameLabel->setTextColor(gColorWhite);
    mNameLabel->setTextAlignment(pf::UITextAlignmentLeft);
    mNameLabel->setFont(gFont16);
    content->addSubview(mNameLabel);

    // Without an icon the detail line starts under the name at 63; with one it moves to 79,
    // leaving 16 points for the icon. In date mode mGenderView stays null, so later code tests it.
    pf::CGFloat detailX = 63;
    if (mDisplayMode != kDisplayModeDate) {
        // The male icon sets the frame for both genders. If that image is missing, the view gets
        // size zero instead of a null access.
        pf::CGSize iconSize = gMaleIconImage ? gMaleIconImage->size() : pf::CGSizeMake(0, 0);
        mGenderView = pf::UIView::create<pf::UIImageView>(pf::CGRectMake(63, 41, iconSize.width, iconSize.height));
        content->addSubview(mGenderView);
        detailX = 79;
    }

    mDetailTextLabel = pf::UIView::create<pf::UILabel>(pf::CGRectMake(detailX, 39, 180, 16));
    mDetailTextLabel->setBackgroundColor(gColorClear);
    mDetailTextLabel->setTextColor(gColorTextLightGray);
    mDetailTextLabel->setTextAlignment(pf::UITextAlignmentLeft);
    mDetailTextLabel->setFont(gFont14);
    content->addSubview(mDetailTextLabel);

    // The cell owns the button, so its handler holds the cell weakly to avoid an ownership cycle.
    std::weak_ptr<KMUserListCell> weak = std::static_pointer_cast<KMUserListCell>(shared_from_this());
    mFollowButton = pf::UIView::create<pf::UIButton>(pf::CGRectMake(0, 0, 50, 30));
    mFollowButton->setBackgroundImage(pf::UIImage::imageNamed("buttons/list_btnbg_follow_1.png"),
                                      pf::UIControlStateNormal);
    mFollowButton->setBackgroundImage(pf::UIImage::imageNamed("buttons/list_btnbg_follow_2.png"),
                                      pf::UIControlStateHighlighted);
    mFollowButton->titleLabel()->setFont(gFont14);
    mFollowButton->setTitle(pf::localizedString("FOLLOW"), pf::UIControlStateNormal);
    mFollowButton->setTitleColor(gColorAccent, pf::UIControlStateNormal);
    // Nobody on the black list is followed: the button shows it takes no touch.
    mFollowButton->setTitleColor(gColorTextGray, pf::UIControlStateDisabled);
    mFollowButton->addTarget(
        weak,
        [weak](pf::UIControl&, pf::UIEvent*) {
            if (auto cell = weak.lock()) {
                cell->onFollow();
            }
        },
        pf::UIControlEventTouchUpInside);

    // Button and label are both built once and kept as members, so the one not currently used as
    // the accessory survives and can be swapped back in.
    mFollowedLabel = pf::UIView::create<pf::UILabel>(pf::CGRectMake(0, 0, 50, 30));
    mFollowedLabel->setBackgroundColor(gColorClear);
    mFollowedLabel->setTextColor(gColorTextLightGray);
    mFollowedLabel->setTextAlignment(pf::UITextAlignmentCenter);
    mFollowedLabel->setFont(gFont14);
    mFollowedLabel->setText(pf::localizedString("FOLLOWED"));
    // At least the button's width; wider when the text needs it, so it is never cut.
    const pf::CGSize fitted = mFollowedLabel->sizeThatFits(pf::CGSizeMake(200, 30));
    // A measured width of 61.3 is rounded up to 62, while 40 gives the minimum of 50. Rounding
    // down could cut the last letter.
    mFollowedLabel->setFrame(pf::CGRectMake(0, 0, std::max<pf::CGFloat>(50, std::ceil(fitted.width)), 30));

    setAccessoryView(mFollowButton);
    return true;
}

// The old user is detached before mUser is overwritten, as the pointer is needed for that. Setting
// the same user again skips the exchange, so the cell does not attach twice, but the row is still
// refilled. Null is accepted and leaves a blank row.
void KMUserListCell::setUser(const std::shared_ptr<ZRUser>& user) {
    auto self = std::dynamic_pointer_cast<ZRRecordDelegate>(shared_from_this());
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
        // The row shows the state of every record of its user.
        mUser->registerRecord();
    }
    fillContent();
    updateFollowingState();
}

void KMUserListCell::fillContent() {
    // Cells are reused, so each field is cleared explicitly; otherwise the previous user's name or
    // picture would remain.
    if (!mUser) {
        UIImageView_WebCache::setImageWithURLString(*mAvatarView, std::string(), gDefaultAvatarImage);
        mNameLabel->setText(std::string());
        mDetailTextLabel->setText(std::string());
        if (mGenderView) {
            mGenderView->setImage(nullptr);
        }
        return;
    }
    UIImageView_WebCache::setImageWithURLString(*mAvatarView, mUser->avatarThumbnailURL().value_or(std::string()),
                                                gDefaultAvatarImage);
    mNameLabel->setText(mUser->nickName().value_or(std::string()));
    // Only the value 2 selects the girl icon; any other value, 0 included, shows the boy icon.
    if (mGenderView) {
        mGenderView->setImage(mUser->gender() == 2 ? pf::UIImage::imageNamed("sex_icon_girl.png")
                                                   : pf::UIImage::imageNamed("sex_icon_boy.png"));
    }
    switch (mDisplayMode) {
    case kDisplayModeAge:
        mDetailTextLabel->setText(mUser->ageForDisplay());
        break;
    case kDisplayModeDate:
        mDetailTextLabel->setText(mUser->dateForDisplay());
        break;
    // Reached for mode 0 alone, since setup admits just 0 to 2. Age and place are joined by two
    // spaces.
    default:
        mDetailTextLabel->setText(mUser->ageForDisplay() + "  " + mUser->lbsInfoForDisplay());
        break;
    }
}

void KMUserListCell::updateFollowingState() {
    // Nobody follows themselves: the signed-in user's own row (among the likers of a video, say) has no button.
    const auto me = ZRCoreServices::currentUser();
    // This test comes before the relation, so the own row has no accessory whatever its relation
    // says. The check against 0 keeps two users without an id from being taken for the same
    // person.
    if (mUser && me && mUser->userId() != 0 && mUser->userId() == me->userId()) {
        setAccessoryView(nullptr);
    } else if (mUser && mUser->relation() != 0) {
        setAccessoryView(mFollowedLabel);
    } else {
        // Set on each pass, because the button outlives the user it was last shown for and a
        // disabled state must not carry over. With no user it is enabled, but onFollow then does
        // nothing.
        mFollowButton->setEnabled(!mUser || mUser->canFollow());
        setAccessoryView(mFollowButton);
    }
}

// Tests canFollow again, as the user may have changed since the button was last updated. The
// accessory is not touched here; it changes when the user reports back through recordDidUpdate.
void KMUserListCell::onFollow() {
    if (mUser && mUser->canFollow()) {
        // The flag limits the cell to one observer, however many users it shows and follows. A
        // second one would announce the same failure twice. Registration comes before
        // addFollowing, so even an immediate failure is heard.
        if (!mObservesFollowFailures) {
            // From the first follow on: a follow put back says why.
            mObservesFollowFailures = true;
            std::weak_ptr<KMUserListCell> weak = std::static_pointer_cast<KMUserListCell>(shared_from_this());
            pf::NotificationCenter::defaultCenter().addObserver(
                weak, ZRNotificationName::kAddFollowFail, nullptr, [weak](const pf::Notification& notification) {
                    if (auto cell = weak.lock()) {
                        cell->onFollowFailed(notification);
                    }
                });
        }
        mUser->addFollowing();
    }
}

void KMUserListCell::onFollowFailed(const pf::Notification& notification) {
    // Only a cell on screen speaks: the same user may be shown by cells of screens further down.
    auto request = ZRFailedRequest<ZRPacketAddFollowingSend>(notification.object());
    // The notification is not tied to one user, so the ids are compared: a cell showing user 7
    // ignores a failed follow of user 9. A relation of 0 confirms that the follow really was put
    // back.
    if (window() && request && mUser && request->followingId() == mUser->userId() && mUser->relation() == 0) {
        ZRShowTakenBack("FOLLOW_TAKEN_BACK", notification.object());
    }
}

// Name, picture and detail line are left alone here; they change with the next setUser.
void KMUserListCell::recordDidUpdate(const std::shared_ptr<ZRRecord>& /*record*/) {
    updateFollowingState();
}
