/*
 * Moves a frame flush with a 320-wide screen's edge, left first: x 10 with width 300 becomes 0.
 */
#include "widgets/controls/ZRNavBarButton.h"

void ZRNavBarButton::setFrame(pf::CGRect frame) {
    const pf::CGFloat x = frame.origin.x, right = x + frame.size.width;
    if (x >= 0 && x <= 20) {
        frame.origin.x = 0;
    } else if (right >= 300 && right <= 320) {
        frame.origin.x = 320 - frame.size.width;
    }
    pf::UIButton::setFrame(frame);
}
