#include "widgets/controls/KMEmptyTipView.h"

#include "app/globals/ZRGlobals.h"
#include <algorithm>

#include "platform/ui/base/UIStringDrawing.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/UIImageView.h"
#include "platform/ui/kit/UILabel.h"

bool KMEmptyTipView::initWithFrame(pf::CGRect) {
    const pf::CGFloat width = gScreenBounds.size.width;
    if (!pf::UIView::initWithFrame(pf::CGRectMake(0, 0, width, 180))) {
        return false;
    }
    setBackgroundColor(pf::UIColor::clearColor());
    setClipsToBounds(true);
    setAutoresizesSubviews(false);

    auto icon = pf::UIImageView::createWithImage(pf::UIImage::imageNamed("general_empty_icon_1.png"));
    icon->setCenter(pf::CGPointMake(width / 2, 45));
    icon->setContentMode(pf::UIViewContentModeCenter);
    addSubview(icon);

    // 36 points hold two lines of the 14-point font the tip was drawn for; a taller font gets the room of its two.
    const pf::UIFont font = pf::UIFont::systemFontOfSize(14);
    const pf::CGFloat height = std::max<pf::CGFloat>(36, 2 * pf::UIStringDrawing::sizeWithFont("A", font).height);
    mTipLabel = pf::UIView::create<pf::UILabel>(pf::CGRectMake((width - 240) / 2, 90, 240, height));
    mTipLabel->setBackgroundColor(pf::UIColor::clearColor());
    mTipLabel->setTextColor(gColorTextLightGray);
    mTipLabel->setFont(font);
    mTipLabel->setNumberOfLines(2);
    mTipLabel->setTextAlignment(pf::UITextAlignmentCenter);
    addSubview(mTipLabel);
    return true;
}

void KMEmptyTipView::setText(const std::string& text) {
    mTipLabel->setText(text);
}
