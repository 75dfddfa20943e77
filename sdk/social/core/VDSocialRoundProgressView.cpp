/*
 * Draws a progress value as a filling pie or, when annular, as a ring. The setters only store
 * their value and ask for a redraw; drawRect then works out the whole picture again from the
 * stored progress, shape and tints.
 */
#include "sdk/social/core/VDSocialRoundProgressView.h"

#include "platform/ui/graphics/UIGraphics.h"

#include <cmath>

std::shared_ptr<VDSocialRoundProgressView> VDSocialRoundProgressView::init() {
    return pf::UIView::create<VDSocialRoundProgressView>(pf::CGRectMake(0, 0, 37, 37));
}

bool VDSocialRoundProgressView::initWithFrame(pf::CGRect frame) {
    if (!UIView::initWithFrame(frame)) {
        return false;
    }
    setBackgroundColor(pf::UIColor::clearColor());
    // The corners around the circle stay unpainted, so the view must not claim to cover what lies
    // behind it.
    setOpaque(false);
    mProgress = 0;
    mAnnular = false;
    mProgressTintColor = pf::UIColor::whiteColor();
    mBackgroundTintColor = pf::UIColor::colorWithWhite(1, 0.1f);
    return true;
}

void VDSocialRoundProgressView::setProgress(float progress) {
    mProgress = progress;
    setNeedsDisplay();
}

void VDSocialRoundProgressView::setAnnular(bool annular) {
    mAnnular = annular;
    setNeedsDisplay();
}

void VDSocialRoundProgressView::setProgressTintColor(const pf::UIColor& color) {
    mProgressTintColor = color;
    setNeedsDisplay();
}

void VDSocialRoundProgressView::setBackgroundTintColor(const pf::UIColor& color) {
    mBackgroundTintColor = color;
    setNeedsDisplay();
}

void VDSocialRoundProgressView::drawRect(pf::CGRect) {
    auto c = pf::UIGraphicsGetCurrentContext();
    if (!c) {
        return;
    }
    const pf::CGRect all = bounds();
    const pf::CGPoint center = pf::CGPointMake(all.size.width / 2, all.size.height / 2);
    const auto start = static_cast<pf::CGFloat>(-M_PI_2);
    // Progress is a fraction of a full turn from twelve o'clock, not clamped here: 0.25 ends at
    // angle 0, three o'clock.
    const auto end = static_cast<pf::CGFloat>(mProgress * 2 * M_PI - M_PI_2);
    if (mAnnular) {
        pf::CGContextSetLineWidth(c, 5);
        pf::CGContextSetLineCap(c, pf::kCGLineCapRound);
        // Half the stroke falls outside its path: a width of 37 gives radius 16, and the outer
        // edge lands at 18.5, exactly on the bounds.
        const pf::CGFloat radius = (all.size.width - 5) / 2;
        pf::CGContextBeginPath(c);
        pf::CGContextAddArc(c, center.x, center.y, radius, start, static_cast<pf::CGFloat>(3 * M_PI_2), 0);
        pf::CGContextSetStrokeColorWithColor(c, mBackgroundTintColor);
        pf::CGContextStrokePath(c);
        pf::CGContextBeginPath(c);
        pf::CGContextAddArc(c, center.x, center.y, radius, start, end, 0);
        pf::CGContextSetStrokeColorWithColor(c, mProgressTintColor);
        pf::CGContextStrokePath(c);
        return;
    }
    const pf::CGRect circle = pf::CGRectInset(all, 2, 2);
    pf::CGContextSetFillColorWithColor(c, mBackgroundTintColor);
    pf::CGContextSetStrokeColorWithColor(c, mProgressTintColor);
    pf::CGContextSetLineWidth(c, 2);
    pf::CGContextFillEllipseInRect(c, circle);
    pf::CGContextStrokeEllipseInRect(c, circle);
    // The wedge is white whatever the tints; in this shape the progress tint colours only the
    // outline.
    pf::CGContextSetRGBFillColor(c, 1, 1, 1, 1);
    pf::CGContextBeginPath(c);
    // Starting at the centre makes the closed path a wedge; the arc alone would close along its
    // chord.
    pf::CGContextMoveToPoint(c, center.x, center.y);
    pf::CGContextAddArc(c, center.x, center.y, (all.size.width - 4) / 2, start, end, 0);
    pf::CGContextClosePath(c);
    pf::CGContextFillPath(c);
}
