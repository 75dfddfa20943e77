/*
 * Shifts the base class's picture and title rectangles apart, each only when the other is at least
 * a point wide.
 */
#include "widgets/controls/ZRToolbarButton.h"

#include <algorithm>

pf::CGRect ZRToolbarButton::imageRectForContentRect(pf::CGRect contentRect) const {
    pf::CGRect rect = pf::UIButton::imageRectForContentRect(contentRect);
    if (pf::UIButton::titleRectForContentRect(contentRect).size.width >= 1) {
        rect.origin.x = std::max<pf::CGFloat>(rect.origin.x - 4, 0);
    }
    return rect;
}

pf::CGRect ZRToolbarButton::titleRectForContentRect(pf::CGRect contentRect) const {
    pf::CGRect rect = pf::UIButton::titleRectForContentRect(contentRect);
    if (pf::UIButton::imageRectForContentRect(contentRect).size.width >= 1) {
        // In content 100 wide, a title 28 wide at x 70 would go to 74 but stops at 72.
        rect.origin.x = std::min(rect.origin.x + 4, contentRect.size.width - rect.size.width);
    }
    return rect;
}
