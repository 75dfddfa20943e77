/*
 * Stacks the theme picture, a cover that starts at the theme's lower edge, and a clear content
 * view that carries the counts, avatar, name, signature and style switch. initWithFrame builds the
 * views, attaches the header to its user and ends in reloadData. A changed user, a record update
 * and a change of the unknown-counts flag lead there too; it fills the views and works out the
 * header's height from the signature. Scrolling resizes just the theme picture, and the tap
 * handlers open lists or the avatar photo.
 */
#include "social/usercenter/ZRUserCenterHeaderView.h"

#include <algorithm>
#include <cstdio>

#include "app/globals/ZRGlobals.h"
#include "app/shell/ZRViewController.h"
#include "core/model/ZRUser.h"
#include "media/cache/UIImageView+WebCache.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/base/UIStringDrawing.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/CALayer.h"
#include "platform/ui/kit/UIButton.h"
#include "platform/ui/kit/UIGestureRecognizer.h"
#include "platform/ui/kit/UIImageView.h"
#include "platform/ui/kit/UILabel.h"
#include "platform/ui/kit/UINavigationController.h"
#include "platform/ui/kit/UITableView.h"
#include "social/pick/ZRUserPraiseListViewController.h"
#include "social/users/KMUserListViewController.h"
#include "widgets/controls/ZRPhotoView.h"
#include "widgets/controls/ZRSegmentedControl.h"

namespace {

// Rows of the content view, for the theme height of 170 (then they equal the header's).
constexpr pf::CGFloat kContentThemeHeight = 170;
constexpr pf::CGFloat kSignatureWidth = 300;
constexpr pf::CGFloat kNameHeight = 20;
constexpr pf::CGFloat kAgeHeight = 16;
constexpr pf::CGFloat kIconGap = 5;
// From the signature's foot to the style switch, and the switch's height.
constexpr pf::CGFloat kSwitchGap = 20;
constexpr pf::CGFloat kSwitchHeight = 44;
// The content below the signature's top, beyond the signature: what the content adds to h, the content's top rows
// included (h + 316 = theme area + h + 146).
constexpr pf::CGFloat kContentFixedHeight = 316;
// Wide enough for a one-line label to take its text's width when sized to fit.
constexpr pf::CGFloat kUnboundedWidth = 10000;

// A count label of two lines: a 50 x 35 box at x would cut the second line (the count) of 14-point text and the
// longer titles, so the label grows by 10 points on either side and 5 in height about the same centre.
pf::CGRect countFrame(pf::CGFloat x) {
    // The boxes at 95, 175 and 255 become 85 to 155, 165 to 235 and 245 to 315, which leaves 10
    // points between neighbours, with a divider in the middle.
    return pf::CGRectMake(x - 10, 126, 70, 40);
}

std::shared_ptr<pf::UILabel> makeCountLabel(pf::CGRect frame) {
    auto label = pf::UIView::create<pf::UILabel>(frame);
    label->setBackgroundColor(gColorClear);
    label->setTextColor(gColorWhite);
    label->setFont(gFont14);
    label->setNumberOfLines(2);
    label->setTextAlignment(pf::UITextAlignmentCenter);
    // A count button is placed inside the label, and a view with interaction off passes no touches
    // to its subviews.
    label->setUserInteractionEnabled(true);
    return label;
}

std::string countText(const char* key, std::uint32_t count, bool unknown) {
    // A dash stands in for zero while the counts are unknown; a count above zero is shown even
    // then, so 12 stays 12.
    return pf::localizedString(key) + "\n" + (unknown && count == 0 ? std::string("-") : std::to_string(count));
}

std::string countTitle(const char* key, std::uint32_t count) {
    return pf::localizedString(key) + " (" + std::to_string(count) + ")";
}

} // namespace

ZRUserCenterHeaderView::ZRUserCenterHeaderView() = default;

ZRUserCenterHeaderView::~ZRUserCenterHeaderView() {
    if (mUser) {
        // An object being destroyed can no longer hand out a shared pointer to itself, so null is
        // passed here where setUser passes the header.
        mUser->detachDelegate(nullptr);
    }
}

std::shared_ptr<ZRUserCenterHeaderView> ZRUserCenterHeaderView::me() {
    return std::static_pointer_cast<ZRUserCenterHeaderView>(std::const_pointer_cast<pf::Object>(self()));
}

ZRViewController* ZRUserCenterHeaderView::viewController() const {
    // The lock lasts for this expression alone: the raw pointer does not keep the controller
    // alive, and it is null once the controller is gone.
    return mViewController.lock().get();
}

bool ZRUserCenterHeaderView::initWithFrame(pf::CGRect frame, pf::CGFloat themeHeight,
                                           const std::shared_ptr<ZRViewController>& viewController,
                                           const std::shared_ptr<ZRUser>& user) {
    if (!pf::UIView::initWithFrame(frame)) {
        return false;
    }
    mThemeHeight = themeHeight;
    mViewController = viewController;
    const pf::CGFloat width = gScreenBounds.size.width;
    const pf::CGFloat height = frame.size.height;
    setBackgroundColor(gColorBackground);
    setAutoresizingMask(pf::UIViewAutoresizingNone);
    // The theme picture reaches above the header's top while the list is pulled down, and clipping
    // would cut it off there.
    setClipsToBounds(false);

    mThemeView = pf::UIImageView::createWithImage(pf::UIImage::imageNamed(kDefaultThemeImageName));
    mThemeView->setFrame(
        pf::CGRectMake(0, (themeHeight - kThemePictureSide) / 2, kThemePictureSide, kThemePictureSide));
    mThemeView->setContentMode(pf::UIViewContentModeScaleAspectFill);
    mThemeView->setClipsToBounds(true);
    mThemeView->setExclusiveTouch(false);
    addSubview(mThemeView);

    mCoverView = pf::UIView::create(pf::CGRectMake(0, themeHeight, width, height - themeHeight));
    mCoverView->setBackgroundColor(gColorBackground);
    addSubview(mCoverView);

    // The rows inside are laid out for a theme of 170, so the view is shifted by the difference:
    // with a theme height of 200 it starts at 30, and its row 170 meets the cover at 200.
    mContentView = pf::UIView::create(
        pf::CGRectMake(0, themeHeight - kContentThemeHeight, width, height - (themeHeight - kContentThemeHeight)));
    mContentView->setBackgroundColor(gColorClear);
    mContentView->setUserInteractionEnabled(true);
    mContentView->setExclusiveTouch(false);
    addSubview(mContentView);

    // 121 and 49 add up to 170, so the strip behind the counts ends where the theme area does.
    mShadowView = pf::UIView::create(pf::CGRectMake(0, 121, 320, 49));
    mShadowView->setBackgroundColor(pf::UIColor::colorWithWhite(0, 0.6f));
    mContentView->addSubview(mShadowView);

    // The closures below end up in views that the header owns; a strong pointer in them would form
    // a cycle and the header would not be freed.
    std::weak_ptr<ZRUserCenterHeaderView> weak = me();
    // Lays a button over the whole label and routes its tap to the given handler.
    auto countButton = [&](pf::UILabel& label, void (ZRUserCenterHeaderView::*action)()) {
        auto button = pf::UIButton::buttonWithType(pf::UIButtonTypeCustom);
        button->setFrame(label.bounds());
        button->setShowsTouchWhenHighlighted(true);
        button->addTarget(
            weak,
            [weak, action](pf::UIControl&, pf::UIEvent*) {
                if (auto header = weak.lock()) {
                    ((*header).*action)();
                }
            },
            pf::UIControlEventTouchUpInside);
        label.addSubview(button);
        return button;
    };
    mFollowingsLabel = makeCountLabel(countFrame(95));
    mContentView->addSubview(mFollowingsLabel);
    mFollowingsButton = countButton(*mFollowingsLabel, &ZRUserCenterHeaderView::onFollowingsTap);
    mFollowersLabel = makeCountLabel(countFrame(175));
    mContentView->addSubview(mFollowersLabel);
    mFollowersButton = countButton(*mFollowersLabel, &ZRUserCenterHeaderView::onFollowersTap);
    mLikesLabel = makeCountLabel(countFrame(255));
    mLikesLabel->setUserInteractionEnabled(false);
    mContentView->addSubview(mLikesLabel);

    for (pf::CGFloat x : {160.0f, 240.0f}) {
        auto divider = pf::UIView::create(pf::CGRectMake(x, 131, 1, 25));
        divider->setBackgroundColor(pf::UIColor::colorWithWhite(1, 0.3f));
        mContentView->addSubview(divider);
    }

    mUserHeadView = pf::UIImageView::createWithImage(pf::UIImage::imageNamed(kDefaultHeadImageName));
    mUserHeadView->setFrame(pf::CGRectMake(10, 98, 55, 55));
    mUserHeadView->layer()->setCornerRadius(27.5);
    mUserHeadView->layer()->setMasksToBounds(true);
    mUserHeadView->layer()->setBorderColor(gColorLightGray);
    mUserHeadView->layer()->setBorderWidth(1);
    mUserHeadView->setContentMode(pf::UIViewContentModeScaleToFill);
    mUserHeadView->setUserInteractionEnabled(true);
    mUserHeadView->setExclusiveTouch(true);
    auto avatarTap = pf::UITapGestureRecognizer::create([weak](pf::UIGestureRecognizer&) {
        if (auto header = weak.lock()) {
            header->onUserAvatarTap();
        }
    });
    avatarTap->setCancelsTouchesInView(true);
    mUserHeadView->addGestureRecognizer(avatarTap);
    mContentView->addSubview(mUserHeadView);

    mGenderView = pf::UIImageView::createWithImage(gMaleIconImage);
    // The x positions of the gender icon and the age are provisional, as reloadData moves them
    // behind the name. The y positions put the middles of icon, name and age at about 192.
    mGenderView->setFrame(pf::CGRectMake(80, 186, 13, 13));
    mContentView->addSubview(mGenderView);

    mNameLabel = pf::UIView::create<pf::UILabel>(pf::CGRectMake(10, 182, 100, kNameHeight));
    mNameLabel->setBackgroundColor(gColorClear);
    mNameLabel->setTextColor(gColorWhite);
    mNameLabel->setFont(gBoldFont16);
    mNameLabel->setTextAlignment(pf::UITextAlignmentLeft);
    mContentView->addSubview(mNameLabel);

    mAgeLabel = pf::UIView::create<pf::UILabel>(pf::CGRectMake(95, 184, 25, kAgeHeight));
    mAgeLabel->setBackgroundColor(gColorClear);
    mAgeLabel->setTextColor(gColorTextLightGray);
    mAgeLabel->setFont(gFont16);
    mAgeLabel->setTextAlignment(pf::UITextAlignmentRight);
    mContentView->addSubview(mAgeLabel);

    mSignatureLabel = pf::UIView::create<pf::UILabel>(pf::CGRectMake(10, 220, kSignatureWidth, 20));
    mSignatureLabel->setBackgroundColor(gColorClear);
    mSignatureLabel->setTextColor(gColorTextLightGray);
    mSignatureLabel->setFont(gFont16);
    mSignatureLabel->setNumberOfLines(0);
    mSignatureLabel->setTextAlignment(pf::UITextAlignmentLeft);
    mContentView->addSubview(mSignatureLabel);

    mSegmentedControl = std::make_shared<ZRSegmentedControl>();
    if (!mSegmentedControl->initWithFrame(pf::CGRectMake(0, 260, width, kSwitchHeight), 2)) {
        return false;
    }
    mSegmentedControl->setImageNamed("buttons/me_icon_list_1.png", 0);
    mSegmentedControl->setHighlightedImageNamed("buttons/me_icon_list_2.png", 0);
    mSegmentedControl->setImageNamed("buttons/me_icon_grid_1.png", 1);
    mSegmentedControl->setHighlightedImageNamed("buttons/me_icon_grid_2.png", 1);
    mContentView->addSubview(mSegmentedControl);

    // The user comes last because reloadData uses the views made above without checking them.
    mUser = user;
    if (mUser) {
        mUser->attachDelegate(me());
    }
    reloadData();
    return true;
}

void ZRUserCenterHeaderView::setUser(const std::shared_ptr<ZRUser>& user) {
    if (user == mUser) {
        reloadData();
        return;
    }
    auto self = me();
    if (mUser) {
        // The old user has to be detached before mUser is replaced, since afterwards this header
        // has no pointer left to do it through. A null user is accepted and shown as empty.
        mUser->detachDelegate(self);
    }
    mUser = user;
    if (mUser) {
        mUser->attachDelegate(self);
    }
    reloadData();
}

void ZRUserCenterHeaderView::recordDidUpdate(const std::shared_ptr<ZRRecord>& record) {
    // Objects are compared by identity: another record with the same user id does not cause a
    // reload. Without a user the cast gives null, which a record that passed the first test cannot
    // equal.
    if (record && record.get() == static_cast<ZRRecord*>(mUser.get())) {
        reloadData();
    }
}

void ZRUserCenterHeaderView::setCountsUnknown(bool unknown) {
    if (unknown != mCountsUnknown) {
        mCountsUnknown = unknown;
        reloadData();
    }
}

// Fills the views from mUser, then lays them out from top to bottom, since the signature's height
// decides where the switch and the lower edges go. A missing user counts as empty texts and zero
// counts.
void ZRUserCenterHeaderView::reloadData() {
    const pf::CGFloat width = gScreenBounds.size.width;
    const std::string nickName = mUser ? mUser->nickName().value_or(std::string()) : std::string();
    if (auto controller = mViewController.lock()) {
        controller->setTitle(nickName);
    }
    mContentView->setHidden(!mUser || mUser->userId() == 0 || nickName.empty());

    const std::uint32_t follows = mUser ? mUser->followCount() : 0;
    const std::uint32_t fans = mUser ? mUser->fansCount() : 0;
    const std::uint32_t praises = mUser ? mUser->praiseCount() : 0;
    mFollowingsLabel->setText(countText("CONCERN", follows, mCountsUnknown));
    mFollowersLabel->setText(countText("FANS", fans, mCountsUnknown));
    mLikesLabel->setText(countText("PRAISE", praises, mCountsUnknown));

    if (mUser && mUser->themeURL() && !mUser->themeURL()->empty()) {
        // The picture on show serves as the placeholder, so a reload does not flash back to the
        // default while loading.
        auto placeholder = mThemeView->image() ? mThemeView->image() : pf::UIImage::imageNamed(kDefaultThemeImageName);
        UIImageView_WebCache::setImageWithURLString(*mThemeView, *mUser->themeURL(), placeholder);
    }
    {
        auto placeholder = mUserHeadView->image() ? mUserHeadView->image() : gDefaultAvatarImage;
        const std::string avatar = mUser ? mUser->avatarThumbnailURL().value_or(std::string()) : std::string();
        UIImageView_WebCache::setImageWithURLString(*mUserHeadView, avatar, placeholder);
    }
    // Gender 2 gets the female icon; other values, and no user, get the male one.
    mGenderView->setImage(mUser && mUser->gender() == 2 ? gFemaleIconImage : gMaleIconImage);

    pf::CGRect name = mNameLabel->frame();
    mNameLabel->setText(nickName);
    // Widened before fitting, or a longer name would be held to the width of the one before. The
    // height is put back to 20 afterwards, so the row does not change with the text.
    mNameLabel->setFrame(pf::CGRectMake(name.origin.x, name.origin.y, kUnboundedWidth, kNameHeight));
    mNameLabel->sizeToFit();
    name = mNameLabel->frame();
    name.size.height = kNameHeight;
    mNameLabel->setFrame(name);

    pf::CGRect age = mAgeLabel->frame();
    // The age as every other screen shows it (an unknown age, 0, reads as 20): never a bare "0" by the gender sign.
    mAgeLabel->setText(mUser ? mUser->ageForDisplay() : std::string());
    mAgeLabel->setFrame(pf::CGRectMake(age.origin.x, age.origin.y, kUnboundedWidth, kAgeHeight));
    mAgeLabel->sizeToFit();
    age = mAgeLabel->frame();

    pf::CGRect gender = mGenderView->frame();
    // The row is chained from left to right: a name 60 wide ends at 70, the gender icon takes 75
    // to 88 and the age starts at 93.
    gender.origin.x = pf::CGRectGetMaxX(name) + kIconGap;
    mGenderView->setFrame(gender);
    age.origin.x = pf::CGRectGetMaxX(gender) + kIconGap;
    age.size.height = kAgeHeight;
    mAgeLabel->setFrame(age);

    const std::string signature = mUser ? mUser->signatureForDisplay() : std::string();
    mSignatureLabel->setText(signature);
    // Measured against the fixed 300 points and not the label's own width, which is narrowed to
    // the text below and would wrap a later signature too early.
    const pf::CGSize fit = pf::UIStringDrawing::sizeWithFont(signature, gFont16, pf::CGSizeMake(kSignatureWidth, 1e6f),
                                                             pf::UILineBreakModeWordWrap);
    const pf::CGFloat h = std::max(fit.height, kMinimumSignatureHeight);
    const pf::CGRect sign = mSignatureLabel->frame();
    mSignatureLabel->setFrame(pf::CGRectMake(sign.origin.x, sign.origin.y, fit.width, h));

    mSegmentedControl->setFrame(pf::CGRectMake(0, sign.origin.y + h + kSwitchGap, 320, kSwitchHeight));

    mCoverView->setFrame(pf::CGRectMake(0, mThemeHeight, width, h + kFixedHeightBelowTheme));
    // With a theme height of 200 and h at 40 this runs from 30 to 386, which is 200 + 40 + 146,
    // and leaves 32 points free below the switch.
    mContentView->setFrame(pf::CGRectMake(0, mThemeHeight - kContentThemeHeight, width, h + kContentFixedHeight));
    setFrame(pf::CGRectMake(0, 0, width, mThemeHeight + h + kFixedHeightBelowTheme));

    // The list takes up the new height: a table lays its rows out below its header when the header is set.
    if (auto* table = dynamic_cast<pf::UITableView*>(superview()); table && table->tableHeaderView().get() == this) {
        table->setTableHeaderView(me());
    }
}

void ZRUserCenterHeaderView::scrollViewDidScroll(pf::UIScrollView& scrollView) {
    const pf::CGPoint offset = scrollView.contentOffset();
    if (offset.y < -kStretchLimit) {
        // The pull is held at the limit. A UIKit scroll view reports a scroll again when its
        // offset is changed, and that call sizes the picture.
        scrollView.setContentOffset(pf::CGPointMake(offset.x, -kStretchLimit));
        return;
    }
    // The picture's lower edge stays at the theme height while its top follows the scroll. With a
    // theme height of 170, an offset of 60 gives a height of 110 at y 60, and a pull to -50 gives
    // 220 at y -50, as far as the picture's side and the stretch limit allow. Scrolled past the
    // theme, the height is 0.
    const pf::CGFloat side = std::max<pf::CGFloat>(0, std::min(mThemeHeight - offset.y, kThemePictureSide));
    mThemeView->setFrame(pf::CGRectMake(0, mThemeHeight - side, kThemePictureSide, side));
}

void ZRUserCenterHeaderView::onFollowingsTap() {
    auto controller = mViewController.lock();
    // Pushing needs the screen, its navigation and a user for the id; if one is missing the tap
    // does nothing.
    if (!controller || !mUser || !controller->navigationController()) {
        return;
    }
    auto list = KMUserListViewController::createWithType(kFollowingsListType, mUser->userId());
    if (list) {
        list->setTitle(countTitle("FOLLOW", mUser->followCount()));
        controller->navigationController()->pushViewController(list, true);
    }
}

void ZRUserCenterHeaderView::onFollowersTap() {
    auto controller = mViewController.lock();
    if (!controller || !mUser || !controller->navigationController()) {
        return;
    }
    auto list = KMUserListViewController::createWithType(kFansListType, mUser->userId());
    if (list) {
        list->setTitle(countTitle("FANS", mUser->fansCount()));
        controller->navigationController()->pushViewController(list, true);
    }
}

void ZRUserCenterHeaderView::onLikesTap() {
    auto controller = mViewController.lock();
    if (!controller || !mUser || !controller->navigationController()) {
        return;
    }
    // This list is given the user itself, where the other two take the id.
    if (auto list = ZRUserPraiseListViewController::createWithUser(mUser)) {
        controller->navigationController()->pushViewController(list, true);
    }
}

void ZRUserCenterHeaderView::onUserAvatarTap() {
    if (!mUser) {
        return;
    }
    // The header itself shows the thumbnail; here avatarURL is passed on, or an empty string if
    // the user has none, together with the avatar view.
    ZRPhotoView::showPhotoWithURLString(mUser->avatarURL().value_or(std::string()), mUserHeadView.get());
}
