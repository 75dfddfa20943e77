/*
 * Gives a menu row its fixed look once, when it is made, and puts the icon and the text in their
 * places at each layout. The base class goes first in both steps, and its refusal ends the setup.
 */
#include "feed/lists/menu/ZRDiscoveringCell.h"

#include "app/globals/ZRGlobals.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/CALayer.h"
#include "platform/ui/kit/UIImageView.h"
#include "platform/ui/kit/UILabel.h"

std::shared_ptr<ZRDiscoveringCell> ZRDiscoveringCell::create(const std::string& reuseIdentifier) {
    return ZRTableViewCell::create<ZRDiscoveringCell>(pf::UITableViewCellStyleDefault, reuseIdentifier,
                                                      ZRTableViewCell::plainStyleByDefault());
}

bool ZRDiscoveringCell::initWithStyleReuseIdentifierPlainStyle(pf::UITableViewCellStyle style,
                                                               const std::string& reuseIdentifier, bool plain) {
    if (!ZRTableViewCell::initWithStyleReuseIdentifierPlainStyle(style, reuseIdentifier, plain)) {
        return false;
    }
    setSelectionStyle(pf::UITableViewCellSelectionStyleGray);
    setTintColor(gColorTint);
    setSelectedTintColor(gColorSelectedTint);
    imageView()->layer()->setMasksToBounds(true);
    // The radius goes with the 39-point side set in layoutSubviews, so the two change together;
    // the mask above makes it cut the picture.
    imageView()->layer()->setCornerRadius(18.5);
    textLabel()->setTextAlignment(pf::UITextAlignmentCenter);
    textLabel()->setFont(gFont16);
    textLabel()->setTextColor(gColorTextLightGray);
    setAccessoryView(pf::UIImageView::createWithImage(pf::UIImage::imageNamed("discovering/find_icon_open_1.png")));
    return true;
}

void ZRDiscoveringCell::layoutSubviews() {
    ZRTableViewCell::layoutSubviews();
    // Set after the base layout, which would otherwise have the last word. Both are centred in a
    // 65-point row: 13 + 39 + 13 and 20 + 25 + 20.
    imageView()->setFrame(pf::CGRectMake(10, 13, 39, 39));
    textLabel()->setFrame(pf::CGRectMake(59, 20, 200, 25));
}
