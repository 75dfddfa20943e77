#include "social/mine/KMMineCell.h"

#include "app/globals/ZRGlobals.h"
#include "core/model/ZRUser.h"
#include "media/cache/UIImageView+WebCache.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/CALayer.h"
#include "platform/ui/kit/UIImageView.h"
#include "platform/ui/kit/UILabel.h"

std::shared_ptr<KMMineCell> KMMineCell::create(const std::string& reuseIdentifier) {
    auto cell = std::make_shared<KMMineCell>();
    if (!cell->initWithReuseIdentifier(reuseIdentifier)) {
        return nullptr;
    }
    return cell;
}

bool KMMineCell::initWithReuseIdentifier(const std::string& reuseIdentifier) {
    if (!ZRTableViewCell::initWithStyleReuseIdentifier(pf::UITableViewCellStyleDefault, reuseIdentifier)) {
        return false;
    }
    setSelectionStyle(pf::UITableViewCellSelectionStyleGray);
    setTintColor(gColorBackground);
    setSelectedTintColor(gColorSelectedTint);

    pf::CALayer* avatarLayer = imageView()->layer();
    avatarLayer->setMasksToBounds(true);
    avatarLayer->setCornerRadius(kAvatarSize / 2);
    avatarLayer->setBorderWidth(1);
    avatarLayer->setBorderColor(gColorLightGray);

    pf::UILabel* label = textLabel();
    label->setTextAlignment(pf::UITextAlignmentLeft);
    label->setFont(gBoldFont16);
    label->setTextColor(gColorWhite);
    label->setBackgroundColor(gColorClear);

    setAccessoryView(pf::UIImageView::createWithImage(pf::UIImage::imageNamed("discovering/find_icon_open_1.png")));
    return true;
}

void KMMineCell::layoutSubviews() {
    ZRTableViewCell::layoutSubviews();
    // By bounds and centre: the tab pops the avatar in with a scale transform, and a layout during the pop-in must
    // not shrink it (a frame set under a transform sizes the bounds by it).
    imageView()->setBounds(pf::CGRectMake(0, 0, kAvatarSize, kAvatarSize));
    imageView()->setCenter(pf::CGPointMake(13 + kAvatarSize / 2, 13 + kAvatarSize / 2));
    textLabel()->setFrame(pf::CGRectMake(96, 38, 170, 20));
}

void KMMineCell::setUser(const std::shared_ptr<ZRUser>& user) {
    std::string avatar;
    if (user) {
        avatar = user->avatarURLForSize(static_cast<unsigned>(kAvatarSize)).value_or(std::string());
    }
    UIImageView_WebCache::setImageWithURLString(*imageView(), avatar, gDefaultAvatarImage);
    textLabel()->setText(user && user->nickName() ? *user->nickName() : std::string());
    setNeedsLayout();
}
