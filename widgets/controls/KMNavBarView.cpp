/*
 * Snaps the frame before the base class stores it: on a screen 320 wide, a view 100 wide at x 205
 * moves to 220.
 */
#include "widgets/controls/KMNavBarView.h"

#include "app/globals/ZRGlobals.h"

void KMNavBarView::setFrame(pf::CGRect frame) {
    const pf::CGFloat x = frame.origin.x, right = x + frame.size.width;
    const pf::CGFloat screenWidth = gScreenBounds.size.width;
    if (x >= 0 && x <= 20) {
        frame.origin.x = 0;
    } else if (right >= screenWidth - 20 && right <= screenWidth) {
        frame.origin.x = screenWidth - frame.size.width;
    }
    pf::UIView::setFrame(frame);
}
