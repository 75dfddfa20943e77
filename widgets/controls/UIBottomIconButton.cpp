/*
 * Moves the base button's title to the bottom of the content and its picture to the horizontal
 * middle.
 */
#include "widgets/controls/UIBottomIconButton.h"

pf::CGRect UIBottomIconButton::titleRectForContentRect(pf::CGRect contentRect) const {
    const pf::CGRect rect = pf::UIButton::titleRectForContentRect(contentRect);
    return pf::CGRectMake(contentRect.origin.x, contentRect.origin.y + contentRect.size.height - rect.size.height,
                          contentRect.size.width, rect.size.height);
}

pf::CGRect UIBottomIconButton::imageRectForContentRect(pf::CGRect contentRect) const {
    pf::CGRect rect = pf::UIButton::imageRectForContentRect(contentRect);
    // Content at x 0, 100 wide, with a picture 30 wide gives x = 35.
    rect.origin.x = contentRect.origin.x + (contentRect.size.width - rect.size.width) / 2;
    return rect;
}
