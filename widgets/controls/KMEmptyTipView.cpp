#include "widgets/controls/KMEmptyTipView.h"

#include "app/globals/ZRGlobals.h"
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

    mTipLabel = pf::UIView::create<pf::UILabel>(pf::CGRectMake((width - 240) / 2, 90, 240, 36));
    mTipLabel->setBackgroundColor(pf::UIColor::clearColor());
    mTipLabel->setTextColor(gColorTextLightGray);
    mTipLabel->setFont(pf::UIFont::systemFontOfSize(14));
    mTipLabel->setNumberOfLines(2);
    mTipLabel->setTextAlignment(pf::UITextAlignmentCenter);
    addSubview(mTipLabel);
    return true;
}

void KMEmptyTipView::setText(const std::string& text) {
    mTipLabel->setText(text);
}
