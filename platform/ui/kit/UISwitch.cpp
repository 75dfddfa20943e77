/*
 * Keeps one on/off value behind a control of fixed size and paints it by hand as a capsule track
 * with a round knob. A touch that lifts inside flips the value and then reports it, while the
 * setter changes it without a report. Changes of value or colour just mark the view for redraw,
 * and the next drawing pass reads the stored state.
 */
#include "platform/ui/kit/UISwitch.h"

#include <cmath>

#include "platform/ui/graphics/UIGraphics.h"
#include "platform/ui/kit/UITouch.h"

namespace pf {

bool UISwitch::initWithFrame(CGRect frame) {
    if (!UIControl::initWithFrame(frame)) {
        return false;
    }
    setOpaque(false);
    return true;
}

void UISwitch::setFrame(CGRect frame) {
    frame.size = CGSizeMake(51, 31);
    UIControl::setFrame(frame);
}

void UISwitch::setOn(bool on, bool) {
    if (on != mOn) {
        mOn = on;
        setNeedsDisplay();
    }
}

void UISwitch::setOnTintColor(std::optional<UIColor> color) {
    mOnTint = std::move(color);
    setNeedsDisplay();
}

void UISwitch::setThumbTintColor(std::optional<UIColor> color) {
    mThumbTint = std::move(color);
    setNeedsDisplay();
}

CGSize UISwitch::sizeThatFits(CGSize) const {
    return CGSizeMake(51, 31);
}

void UISwitch::touchesEnded(UITouch& touch, UIEvent* event) {
    // Both answers are taken before the base class ends the touch, since ending it may clear the
    // tracking state.
    bool tracking = isTracking();
    bool inside = pointInsideTrackingArea(touch.locationInView(this));
    auto keep = self();
    UIControl::touchesEnded(touch, event);
    // Enabled is read after the base call, so a switch that got disabled during it does not flip.
    if (tracking && inside && isEnabled()) {
        setOn(!mOn, true);
        sendActionsForControlEvents(UIControlEventValueChanged, event);
    }
}

void UISwitch::drawRect(CGRect) {
    auto c = UIGraphicsGetCurrentContext();
    if (!c) {
        return;
    }
    // The inset keeps the 1 wide outline inside the bounds: 51 x 31 becomes 50 x 30, so r is 15.
    CGRect b = CGRectInset(bounds(), 0.5f, 0.5f);
    CGFloat r = b.size.height / 2;
    auto track = [&] {
        CGContextBeginPath(c);
        CGContextAddArc(c, b.origin.x + r, b.origin.y + r, r, float(M_PI / 2), float(3 * M_PI / 2), 0);
        CGContextAddArc(c, b.origin.x + b.size.width - r, b.origin.y + r, r, float(-M_PI / 2), float(M_PI / 2), 0);
        CGContextClosePath(c);
    };
    if (mOn) {
        CGContextSetFillColorWithColor(c, mOnTint.value_or(UIColor::colorWithRed(0.3f, 0.85f, 0.39f, 1)));
        track();
        CGContextFillPath(c);
    } else {
        CGContextSetFillColorWithColor(c, UIColor::whiteColor());
        track();
        CGContextFillPath(c);
        CGContextSetStrokeColorWithColor(c, UIColor::colorWithWhite(0.9f, 1));
        CGContextSetLineWidth(c, 1);
        // Filling uses up the current path, so the outline has to be built again.
        track();
        CGContextStrokePath(c);
    }
    CGFloat knob = b.size.height - 2;
    // With a track 50 x 30 at 0.5 the knob is 28 wide and sits at x 1.5 when off, 21.5 when on.
    CGFloat x = mOn ? b.origin.x + b.size.width - 1 - knob : b.origin.x + 1;
    CGContextSetFillColorWithColor(c, mThumbTint.value_or(UIColor::whiteColor()));
    CGContextFillEllipseInRect(c, CGRectMake(x, b.origin.y + 1, knob, knob));
    CGContextSetStrokeColorWithColor(c, UIColor::colorWithWhite(0.8f, 1));
    CGContextSetLineWidth(c, 0.5f);
    CGContextStrokeEllipseInRect(c, CGRectMake(x, b.origin.y + 1, knob, knob));
}

} // namespace pf
