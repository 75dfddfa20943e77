/*
 * Strokes a one-point white frame just inside the view's bounds.
 */
#include "sdk/qq/Login/DestRectView.h"

#include "platform/ui/graphics/UIGraphics.h"

void DestRectView::drawRect(pf::CGRect) {
    auto context = pf::UIGraphicsGetCurrentContext();
    if (!context) return;
    pf::CGContextSetRGBStrokeColor(context, 1, 1, 1, 1);
    pf::CGContextSetLineWidth(context, 1);
    // A stroke straddles its path, so the half-point inset keeps its full width inside the bounds.
    pf::CGContextStrokeRect(context, pf::CGRectInset(bounds(), 0.5, 0.5));
}
