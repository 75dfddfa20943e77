/*
 * Turns the calls for one touch into control events and runs the stored actions whose event mask
 * shares a bit with them. Only touchesBegan checks that the control is enabled; it sets mTracking,
 * and the later touch calls do nothing without that flag. The enabled, selected and highlighted
 * flags are folded into one mask by state(), and setting one of them asks for a new layout.
 */
#include "platform/ui/kit/UIControl.h"

#include "platform/ui/kit/UITouch.h"

namespace pf {

bool UIControl::initWithFrame(CGRect frame) {
    return UIView::initWithFrame(frame);
}

void UIControl::addTarget(const std::weak_ptr<const void>& target, Action action, unsigned events) {
    // The raw address is kept beside the weak pointer because removeTarget identifies a target by
    // address.
    mTargets.push_back({target, target.lock().get(), std::move(action), events});
}

void UIControl::addAction(Action action, unsigned events) {
    mTargets.push_back({{}, nullptr, std::move(action), events});
}

void UIControl::removeTarget(const void* target, unsigned events) {
    std::erase_if(mTargets, [&](Target& t) {
        // A null target matches every entry, those from addAction included.
        if (target && t.key != target) {
            return false;
        }
        // Only the given bits go; the entry is erased once none is left. A mask of 65 (touch down
        // and up-inside) less 64 leaves 1, so touch down still fires.
        t.events &= ~events;
        return t.events == 0;
    });
}

size_t UIControl::actionCount(unsigned events) const {
    size_t n = 0;
    for (auto& t : mTargets) {
        if (t.events & events) {
            ++n;
        }
    }
    return n;
}

void UIControl::sendActionsForControlEvents(unsigned events, UIEvent* event) {
    auto keep = self();
    // Actions may add or remove targets while they run, which would upset a loop over mTargets
    // itself. With the copy, such changes count from the next send.
    auto targets = mTargets;
    for (auto& t : targets) {
        if (!(t.events & events) || !t.action) {
            continue;
        }
        if (t.key && t.target.expired()) {
            continue; // the target has gone
        }
        t.action(*this, event);
    }
}

void UIControl::setEnabled(bool enabled) {
    mEnabled = enabled;
    setNeedsLayout();
}

void UIControl::setSelected(bool selected) {
    mSelected = selected;
    setNeedsLayout();
}

void UIControl::setHighlighted(bool highlighted) {
    mHighlighted = highlighted;
    setNeedsLayout();
}

// The flags combine rather than exclude each other: highlighted and selected gives 1 | 4 = 5.
unsigned UIControl::state() const {
    unsigned s = UIControlStateNormal;
    if (mHighlighted) {
        s |= UIControlStateHighlighted;
    }
    if (!mEnabled) {
        s |= UIControlStateDisabled;
    }
    if (mSelected) {
        s |= UIControlStateSelected;
    }
    return s;
}

void UIControl::setContentHorizontalAlignment(UIControlContentHorizontalAlignment a) {
    mHorizontal = a;
    setNeedsLayout();
}

void UIControl::setContentVerticalAlignment(UIControlContentVerticalAlignment a) {
    mVertical = a;
    setNeedsLayout();
}

bool UIControl::pointInsideTrackingArea(CGPoint point) const {
    // A negative inset grows the rect: bounds of 100 by 40 at the origin accept x from -70 to 170
    // and y from -70 to 110.
    return CGRectContainsPoint(CGRectInset(bounds(), -kTouchMargin, -kTouchMargin), point);
}

void UIControl::touchesBegan(UITouch&, UIEvent* event) {
    if (!mEnabled) {
        return;
    }
    auto keep = self();
    mTracking = true;
    mTouchInside = true;
    setHighlighted(true);
    sendActionsForControlEvents(UIControlEventTouchDown, event);
}

void UIControl::touchesMoved(UITouch& touch, UIEvent* event) {
    if (!mTracking) {
        return;
    }
    auto keep = self();
    bool inside = pointInsideTrackingArea(touch.locationInView(this));
    unsigned events = inside ? UIControlEventTouchDragInside : UIControlEventTouchDragOutside;
    if (inside != mTouchInside) {
        // A crossing is sent together with the drag in a single call, so an action registered for
        // both runs once. Leaving gives 8 | 32 = 40.
        events |= inside ? UIControlEventTouchDragEnter : UIControlEventTouchDragExit;
    }
    mTouchInside = inside;
    setHighlighted(inside);
    sendActionsForControlEvents(events, event);
}

void UIControl::touchesEnded(UITouch& touch, UIEvent* event) {
    if (!mTracking) {
        return;
    }
    auto keep = self();
    bool inside = pointInsideTrackingArea(touch.locationInView(this));
    // Tracking and highlight are cleared before the actions run, so a handler sees the control at
    // rest; the local flag keeps the result that picks the event.
    mTracking = false;
    mTouchInside = false;
    setHighlighted(false);
    sendActionsForControlEvents(inside ? UIControlEventTouchUpInside : UIControlEventTouchUpOutside, event);
}

void UIControl::touchesCancelled(UITouch&, UIEvent* event) {
    if (!mTracking) {
        return;
    }
    auto keep = self();
    mTracking = false;
    mTouchInside = false;
    setHighlighted(false);
    sendActionsForControlEvents(UIControlEventTouchCancel, event);
}

} // namespace pf
