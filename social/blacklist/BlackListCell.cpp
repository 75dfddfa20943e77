/*
 * Builds a list row with fixed frames and fills it from one user at a time. The views are made
 * once, in the initializer, and setUser then replaces what they show, so a reused cell carries
 * nothing over from its previous user. The cell holds its user strongly and its controller weakly;
 * a tap on the avatar needs both to open the user's page.
 */
#include "social/blacklist/BlackListCell.h"

#include "app/globals/ZRGlobals.h"
#include "app/shell/ZRViewController.h"
#include "core/model/ZRUser.h"
#include "media/cache/UIImageView+WebCache.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/CALayer.h"
#include "platform/ui/kit/UIGestureRecognizer.h"
#include "platform/ui/kit/UIImageView.h"
#include "platform/ui/kit/UILabel.h"

namespace {

// The avatar keeps the lists' margin of 10 points from the row's edge; the texts follow 5 points after it.
constexpr pf::CGRect kAvatarFrame{{10, 5}, {50, 50}};
// The texts start at 10 + 50 + 5 = 65, the avatar's left edge plus its width and the gap.
constexpr pf::CGRect kNameFrame{{65, 5}, {240, 16}};
constexpr pf::CGRect kGenderFrame{{65, 26}, {13, 13}};
// The age follows the icon after 5 points: 65 + 13 + 5 = 83. It starts one point higher because it
// is 3 points taller, which keeps the two nearly centred on each other.
constexpr pf::CGRect kAgeFrame{{83, 25}, {80, 16}};
constexpr pf::CGRect kSignatureFrame{{65, 42}, {240, 14}};

} // namespace

std::shared_ptr<BlackListCell> BlackListCell::create(const std::string& reuseIdentifier,
                                                     const std::shared_ptr<ZRViewController>& viewController) {
    auto cell = std::make_shared<BlackListCell>();
    if (!cell->initWithReuseIdentifier(reuseIdentifier, viewController)) {
        return nullptr;
    }
    return cell;
}

bool BlackListCell::initWithReuseIdentifier(const std::string& reuseIdentifier,
                                            const std::shared_ptr<ZRViewController>& viewController) {
    if (!ZRTableViewCell::initWithStyleReuseIdentifier(pf::UITableViewCellStyleSubtitle, reuseIdentifier)) {
        return false;
    }
    mViewController = viewController;
    setTintColor(gColorTint);
    setSelectedTintColor(gColorSelectedTint);

    pf::UIImageView* avatar = imageView();
    avatar->setImage(gDefaultAvatarImage);
    // Half the width of 50 is a radius of 25, which makes the square a circle; masking then clips
    // the picture to it.
    avatar->layer()->setCornerRadius(kAvatarFrame.size.width / 2);
    avatar->layer()->setMasksToBounds(true);
    avatar->setUserInteractionEnabled(true);
    // The avatar belongs to the cell and holds the recognizer, so a strong capture would be a
    // cycle that keeps the cell alive.
    std::weak_ptr<BlackListCell> weak = std::static_pointer_cast<BlackListCell>(self());
    avatar->addGestureRecognizer(pf::UITapGestureRecognizer::create([weak](pf::UIGestureRecognizer&) {
        if (auto cell = weak.lock()) {
            cell->onAvatarTap();
        }
    }));

    pf::UILabel* name = textLabel();
    name->setTextColor(gColorWhite);
    name->setBackgroundColor(gColorClear);
    name->setTextAlignment(pf::UITextAlignmentLeft);
    name->setFont(pf::UIFont::boldSystemFontOfSize(14));

    mGenderView = pf::UIView::create<pf::UIImageView>(kGenderFrame);
    contentView()->addSubview(mGenderView);

    mAgeLabel = pf::UIView::create<pf::UILabel>(kAgeFrame);
    // Clear: a box of the page's colour behind the age showed on the row's tint.
    mAgeLabel->setBackgroundColor(gColorClear);
    mAgeLabel->setTextColor(gColorTextLightGray);
    mAgeLabel->setTextAlignment(pf::UITextAlignmentLeft);
    mAgeLabel->setFont(pf::UIFont::systemFontOfSize(12));
    contentView()->addSubview(mAgeLabel);

    pf::UILabel* signature = detailTextLabel();
    signature->setTextColor(gColorTextLightGray);
    signature->setBackgroundColor(gColorClear);
    signature->setTextAlignment(pf::UITextAlignmentLeft);
    signature->setNumberOfLines(1);
    signature->setFont(pf::UIFont::systemFontOfSize(12));
    return true;
}

ZRViewController* BlackListCell::viewController() const {
    // The lock ends with this statement, so the returned pointer does not keep the controller
    // alive. It is null once the controller is gone.
    return mViewController.lock().get();
}

void BlackListCell::setUser(const std::shared_ptr<ZRUser>& user) {
    // Users are compared by pointer, so another object for the same person does refill the row.
    if (user == mUser) {
        return;
    }
    mUser = user;
    pf::UIImageView* avatar = imageView();
    // Called even without a user or an address, since a reused cell still has the last user's
    // picture.
    UIImageView_WebCache::setImageWithURLString(
        *avatar, mUser ? mUser->avatarThumbnailURL().value_or(std::string()) : std::string(), gDefaultAvatarImage);
    textLabel()->setText(mUser ? mUser->nickName().value_or(std::string()) : std::string());
    // Only gender 2 gets the girl icon; any other value, and a row without a user, gets the boy
    // icon.
    mGenderView->setImage(
        pf::UIImage::imageNamed(mUser && mUser->gender() == 2 ? "sex_icon_girl.png" : "sex_icon_boy.png"));
    mAgeLabel->setText(mUser ? mUser->ageForDisplay() : std::string());
    detailTextLabel()->setText(mUser ? mUser->signatureForDisplay() : std::string());
    setNeedsLayout();
}

void BlackListCell::onAvatarTap() {
    // As a touch on the row: the user's centre.
    if (auto controller = mViewController.lock(); controller && mUser) {
        controller->pushUserCenterWithUser(mUser);
    }
}

void BlackListCell::layoutSubviews() {
    // The base lays out first, so that the fixed frames below have the last word.
    ZRTableViewCell::layoutSubviews();
    imageView()->setFrame(kAvatarFrame);
    textLabel()->setFrame(kNameFrame);
    detailTextLabel()->setFrame(kSignatureFrame);
    mGenderView->setFrame(kGenderFrame);
    mAgeLabel->setFrame(kAgeFrame);
}
