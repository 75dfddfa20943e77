/*
 * Draws a row with an avatar, a name and a relative time, filled from either a user or a praise
 * record. Both setters write to the same image view and labels and then ask for layout, where
 * layoutSubviews moves them to fixed places. Taps on the avatar and the name meet in onAvatarTap,
 * which goes by the held user alone and speaks to a weakly held screen.
 */
#include "feed/pages/praisers/AppraisementCell.h"

#include "app/globals/ZRGlobals.h"
#include "app/shell/ZRViewController.h"
#include "core/model/ZRAppraisement.h"
#include "core/model/ZRUser.h"
#include "media/cache/UIImageView+WebCache.h"
#include "platform/ui/kit/CALayer.h"
#include "platform/ui/kit/UIGestureRecognizer.h"
#include "platform/ui/kit/UIImageView.h"
#include "platform/ui/kit/UILabel.h"
#include "widgets/util/UtilFunctions.h"

namespace {

// Covers 9 to 54 on both axes; the text starts at 63, leaving the same gap of 9 to the right of
// the avatar.
constexpr pf::CGRect kAvatarFrame{{9, 9}, {45, 45}};
// Less than half the 45-point side (22.5), so the corners are rounded while part of each edge
// stays straight.
constexpr pf::CGFloat kAvatarCornerRadius = 17;
constexpr pf::CGFloat kTextX = 63;
constexpr pf::CGFloat kTextY = 9;
// The detail label ends here, whatever its height.
constexpr pf::CGFloat kDetailBottom = 55;
// The size of the praise record's avatar picture, in points.
constexpr double kAppraisementAvatarSize = 34;

} // namespace

std::shared_ptr<AppraisementCell> AppraisementCell::create(const std::string& reuseIdentifier) {
    // Made as a shared object before it is initialised, because initialisation takes a weak
    // reference from self().
    auto cell = std::make_shared<AppraisementCell>();
    if (!cell->initWithReuseIdentifier(reuseIdentifier)) {
        return nullptr;
    }
    return cell;
}

bool AppraisementCell::initWithReuseIdentifier(const std::string& reuseIdentifier) {
    if (!ZRTableViewCell::initWithStyleReuseIdentifier(pf::UITableViewCellStyleSubtitle, reuseIdentifier)) {
        return false;
    }
    setTintColor(gColorBackground);
    setSelectedTintColor(gColorSelectedTint);

    // The recognizers belong to the cell's own views, so a strong reference in their closure would
    // keep the cell alive for good.
    std::weak_ptr<AppraisementCell> weak = std::static_pointer_cast<AppraisementCell>(self());
    auto tap = [weak](pf::UIGestureRecognizer&) {
        if (auto cell = weak.lock()) {
            cell->onAvatarTap();
        }
    };

    pf::UIImageView* avatar = imageView();
    avatar->setImage(gDefaultAvatarImage);
    avatar->layer()->setCornerRadius(kAvatarCornerRadius);
    // Without the mask the corner radius would not clip the picture itself.
    avatar->layer()->setMasksToBounds(true);
    // Image views and labels ignore touches by default in UIKit, so both this view and the name
    // label are switched on for their recognizers.
    avatar->setUserInteractionEnabled(true);
    avatar->addGestureRecognizer(pf::UITapGestureRecognizer::create(tap));

    pf::UILabel* name = textLabel();
    name->setTextColor(gColorWhite);
    name->setBackgroundColor(gColorClear);
    name->setTextAlignment(pf::UITextAlignmentLeft);
    name->setFont(pf::UIFont::boldSystemFontOfSize(14));
    name->setUserInteractionEnabled(true);
    // A recognizer serves one view, so the name gets its own, running the same closure as the
    // avatar's.
    auto nameTap = pf::UITapGestureRecognizer::create(tap);
    nameTap->setCancelsTouchesInView(true);
    name->addGestureRecognizer(nameTap);

    pf::UILabel* detail = detailTextLabel();
    detail->setTextColor(gColorTextLightGray);
    detail->setBackgroundColor(gColorClear);
    detail->setTextAlignment(pf::UITextAlignmentLeft);
    // Zero lifts the line limit, so the label may grow in height; layoutSubviews allows for that
    // by placing it from its bottom edge.
    detail->setNumberOfLines(0);
    detail->setFont(pf::UIFont::systemFontOfSize(14));
    return true;
}

void AppraisementCell::setUser(const std::shared_ptr<ZRUser>& user) {
    // Compares the pointers, not the contents: a user object changed in place is not redrawn when
    // it is passed again.
    if (user == mUser) {
        return;
    }
    mUser = user;
    // A null user or a missing URL is passed on as an empty string, with the default avatar as the
    // placeholder.
    UIImageView_WebCache::setImageWithURLString(
        *imageView(), mUser ? mUser->avatarThumbnailURL().value_or(std::string()) : std::string(), gDefaultAvatarImage);
    textLabel()->setText(mUser ? mUser->nickName().value_or(std::string()) : std::string());
    detailTextLabel()->setText(mUser ? relativeTimeStringFromDateText(mUser->updateTime().value_or(std::string()))
                                     : std::string());
    // The new texts may need labels of another size, and layoutSubviews places the detail label by
    // its height.
    setNeedsLayout();
}

void AppraisementCell::setAppraisementInfo(const std::shared_ptr<ZRAppraisement>& info) {
    if (info == mAppraisementInfo) {
        return;
    }
    // Leaves mUser as it is, just as setUser leaves this record: the later call decides what is
    // shown, while a tap goes by mUser.
    mAppraisementInfo = info;
    UIImageView_WebCache::setImageWithURLString(
        *imageView(),
        mAppraisementInfo ? mAppraisementInfo->avatarURLForSize(kAppraisementAvatarSize).value_or(std::string())
                          : std::string(),
        gDefaultAvatarImage);
    textLabel()->setText(mAppraisementInfo ? mAppraisementInfo->nickName().value_or(std::string()) : std::string());
    detailTextLabel()->setText(
        mAppraisementInfo ? relativeTimeStringFromDateText(mAppraisementInfo->updateTime().value_or(std::string()))
                          : std::string());
    setNeedsLayout();
}

ZRViewController* AppraisementCell::delegate() const {
    // The temporary shared pointer ends with this statement, so the result owns nothing and is
    // valid only while something else holds the screen.
    return mDelegate.lock().get();
}

void AppraisementCell::setDelegate(const std::shared_ptr<ZRViewController>& delegate) {
    mDelegate = delegate;
}

void AppraisementCell::onAvatarTap() {
    // The locked pointer keeps the screen alive through both calls below.
    auto delegate = mDelegate.lock();
    if (!delegate) {
        return;
    }
    // Only the user given by setUser is opened; a praise record alone names no one to open.
    const std::uint32_t userId = mUser ? mUser->userId() : 0;
    // With no user held the id is 0, and it is still passed to both calls; this method does not
    // filter it.
    delegate->navigateToUserCenterWithUserId(userId);
    // The delegate is stored as a plain ZRViewController, so the listener interface is looked up
    // at run time; a screen without it still gets the navigation call above.
    if (auto listener = std::dynamic_pointer_cast<AppraisementCellDelegate>(delegate)) {
        listener->avatarDidClickWithUserId(userId);
    }
}

void AppraisementCell::layoutSubviews() {
    // The base goes first, because the code below keeps the label sizes it finds and replaces only
    // their origins.
    ZRTableViewCell::layoutSubviews();
    imageView()->setFrame(kAvatarFrame);
    pf::UILabel* name = textLabel();
    name->setFrame(pf::CGRectMake(kTextX, kTextY, name->frame().size.width, name->frame().size.height));
    pf::UILabel* detail = detailTextLabel();
    const pf::CGSize detailSize = detail->frame().size;
    // Sets the top from the height so that the bottom stays at 55: a height of 17 gives y 38, a
    // height of 34 gives y 21.
    detail->setFrame(pf::CGRectMake(kTextX, kDetailBottom - detailSize.height, detailSize.width, detailSize.height));
}
