/*
 * Swaps the sides of the base button's title and picture by mirroring both rectangles across the
 * content.
 */
#include "widgets/controls/UIRightIconButton.h"

namespace {

// With content at x 0 and 100 wide, a rectangle at 10, 20 wide, moves to 70.
pf::CGRect mirrored(pf::CGRect rect, pf::CGRect content) {
    rect.origin.x = content.origin.x + content.size.width - rect.origin.x - rect.size.width;
    return rect;
}

} // namespace

pf::CGRect UIRightIconButton::titleRectForContentRect(pf::CGRect contentRect) const {
    return mirrored(pf::UIButton::titleRectForContentRect(contentRect), contentRect);
}

pf::CGRect UIRightIconButton::imageRectForContentRect(pf::CGRect contentRect) const {
    return mirrored(pf::UIButton::imageRectForContentRect(contentRect), contentRect);
}
