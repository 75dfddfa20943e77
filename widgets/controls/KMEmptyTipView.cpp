/*
 * Builds the placeholder's icon and label once, then keeps the placing of both in layOut, which
 * reads the icon's hidden flag to choose where the label goes. setImage therefore updates image,
 * size and flag before it calls layOut, while setText changes only the string. Both rely on the
 * subviews that initWithFrame makes.
 */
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

    mIconView = pf::UIImageView::createWithImage(pf::UIImage::imageNamed("general_empty_icon_1.png"));
    mIconView->setContentMode(pf::UIViewContentModeCenter);
    addSubview(mIconView);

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
    layOut();
    return true;
}

void KMEmptyTipView::setImage(const std::shared_ptr<const pf::UIImage>& image) {
    mIconView->setImage(image);
    // A null image leaves the old frame in place; the view is hidden below, and the next image
    // brings its own size.
    if (image) {
        mIconView->setFrame(pf::CGRectMake(0, 0, image->size().width, image->size().height));
    }
    mIconView->setHidden(!image);
    layOut();
}

void KMEmptyTipView::layOut() {
    const pf::CGFloat width = bounds().size.width;
    // Centring comes after sizing, because setImage has just put the icon's frame at the origin.
    mIconView->setCenter(pf::CGPointMake(width / 2, 45));
    // Only y changes: a label 36 high without an icon gets y = 45 - 18 = 27, so its middle lies at
    // 45.
    pf::CGRect label = mTipLabel->frame();
    // Without an icon the text lies where the icon was.
    label.origin.y = mIconView->isHidden() ? 45 - label.size.height / 2 : 90;
    mTipLabel->setFrame(label);
}

void KMEmptyTipView::setText(const std::string& text) {
    mTipLabel->setText(text);
}
