/*
 * Draws one user as a picture tile with a dark strip along the bottom for distance and gender, and
 * reports taps to its delegate. initWithFrame builds the subviews once, and setWithUserInfo then
 * fills them, so a tile can be given another user at any time. A tap passes on only the view's
 * tag, so the owner must set tags that tell its tiles apart.
 */
#include "feed/pages/more/UserGridView.h"

#include <cmath>

#include "app/globals/ZRGlobals.h"
#include "core/model/ZRUser.h"
#include "media/cache/UIImageView+WebCache.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/UIGestureRecognizer.h"
#include "platform/ui/kit/UILabel.h"
#include "widgets/controls/AppUtils+Views.h"

namespace {

constexpr pf::CGFloat kGenderRightMargin = 4;
constexpr pf::CGFloat kLabelTop = 4;
constexpr pf::CGFloat kLabelHeight = 12;
constexpr pf::CGFloat kStripAlpha = 0.6;

} // namespace

bool UserGridView::initWithFrame(pf::CGRect frame) {
    if (!pf::UIImageView::initWithFrame(frame)) {
        return false;
    }
    const pf::CGFloat width = frame.size.width;
    auto strip = pf::UIView::create(pf::CGRectMake(0, frame.size.height - kStripHeight, width, kStripHeight));
    strip->setBackgroundColor(pf::UIColor::colorWithWhite(0, kStripAlpha));
    addSubview(strip);

    mGenderView = pf::UIImageView::createWithImage(pf::UIImage::imageNamed("Male.png"));
    // This first picture fixes the icon's frame; setWithUserInfo later swaps the image without
    // laying it out again. In a tile 75 wide, an icon 12 wide would start at 75 - 4 - 12 = 59, and
    // the distance label would fill 0 to 59.
    const pf::CGSize iconSize = mGenderView->frame().size;
    mGenderView->setFrame(pf::CGRectMake(width - kGenderRightMargin - iconSize.width,
                                         std::floor((kStripHeight - iconSize.height) / 2), iconSize.width,
                                         iconSize.height));
    strip->addSubview(mGenderView);

    mDistanceLabel =
        AppUtils::createLabel(pf::CGRectMake(0, kLabelTop, mGenderView->frame().origin.x, kLabelHeight), std::string(),
                              pf::UITextAlignmentCenter, pf::UIFont::systemFontOfSize(12), gColorWhite, gColorClear);
    strip->addSubview(mDistanceLabel);

    // Image views ignore touches by default, so the tap recognizer needs this.
    setUserInteractionEnabled(true);
    std::weak_ptr<UserGridView> weak = std::dynamic_pointer_cast<UserGridView>(self());
    addGestureRecognizer(pf::UITapGestureRecognizer::create([weak](pf::UIGestureRecognizer&) {
        if (auto tile = weak.lock()) {
            tile->onAvatarTap();
        }
    }));
    return true;
}

void UserGridView::setWithUserInfo(const std::shared_ptr<ZRUser>& user) {
    if (!user) {
        // The old picture and texts stay in place but hidden; the next call with a user shows the
        // tile again.
        setHidden(true);
        return;
    }
    setHidden(false);
    UIImageView_WebCache::setImageWithURLString(*this, user->avatarURLForSize(kAvatarSize).value_or(std::string()),
                                                gDefaultAvatarImage);
    mDistanceLabel->setText(user->distanceForDisplay());
    // Only 2 selects the female icon; any other value, including an unset one, shows the male
    // icon.
    mGenderView->setImage(user->gender() == 2 ? gFemaleIconImage : gMaleIconImage);
}

void UserGridView::onAvatarTap() {
    if (auto delegate = mDelegate.lock()) {
        delegate->userAvatarViewDidPress(tag());
    }
}
