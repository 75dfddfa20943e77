/*
 * Lays out a picture, a line of text and a button on a transparent square as wide as the screen,
 * with vertical positions taken from that width.
 */
#include "feed/lists/activity/KMNoFollowingPanel.h"

#include <cmath>
#include <utility>

#include "app/globals/ZRGlobals.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/UIImageView.h"
#include "platform/ui/kit/UILabel.h"
#include "widgets/controls/UIRightIconButton.h"

std::shared_ptr<pf::UIView> KMNoFollowingPanel(const pf::UIColor& textColor, std::weak_ptr<const void> owner,
                                               std::function<void()> onFindMore) {
    const pf::CGFloat width = gScreenBounds.size.width;
    auto panel = pf::UIView::create<pf::UIView>(pf::CGRectMake(0, 0, width, width));
    panel->setBackgroundColor(gColorClear);

    auto tip = pf::UIImageView::createWithImage(pf::UIImage::imageNamed("empty_attention_tip.png"));
    // On a 320-point screen the picture is centred at (160, 80), the label covers y 150 to 170 and
    // the button y 210 to 254. The floor keeps the centre on a whole point: a width of 375 gives
    // 93, not 93.75.
    tip->setCenter(pf::CGPointMake(width / 2, std::floor(width / 4)));
    panel->addSubview(tip);

    auto label = pf::UIView::create<pf::UILabel>(pf::CGRectMake(40, width / 2 - 10, width - 80, 20));
    label->setBackgroundColor(gColorClear);
    label->setTextColor(textColor);
    label->setTextAlignment(pf::UITextAlignmentCenter);
    label->setFont(gBoldFont14);
    label->setText(pf::localizedString("NO_FOLLOWING"));
    panel->addSubview(label);

    auto button = pf::UIView::create<UIRightIconButton>(pf::CGRectMake(20, 3 * width / 4 - 30, width - 40, 44));
    // The caps keep their size while the middle stretches to the button's width. If the picture
    // can't be loaded, the button has no background.
    if (auto background = pf::UIImage::imageNamed("sign/login_btn_blue_1.png")) {
        button->setBackgroundImage(background->resizableImageWithCapInsets(pf::UIEdgeInsetsMake(20, 61, 20, 61)),
                                   pf::UIControlStateNormal);
    }
    button->setImage(pf::UIImage::imageNamed("me_icon_find_1.png"), pf::UIControlStateNormal);
    button->titleLabel()->setFont(gBoldFont19);
    button->setTitle(pf::localizedString("VIEW_MORE"), pf::UIControlStateNormal);
    // The weak owner lets the panel sit inside the owner's views without this handler keeping the
    // owner alive.
    button->addTarget(
        owner,
        [owner, onFindMore = std::move(onFindMore)](pf::UIControl&, pf::UIEvent*) {
            if (owner.lock() && onFindMore) {
                onFindMore();
            }
        },
        pf::UIControlEventTouchUpInside);
    panel->addSubview(button);
    return panel;
}
