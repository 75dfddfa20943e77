/*
 * Tracks a finger in screen points and converts to a view's coordinates only when asked, so an
 * answer follows the view's current transform.
 */
#include "platform/ui/kit/UITouch.h"

#include "platform/ui/kit/UIWindow.h"

namespace pf {

UITouch::UITouch(std::shared_ptr<UIView> view, std::shared_ptr<UIWindow> window, CGPoint screenPoint, double timestamp)
    : mView(view), mWindow(window), mPoint(screenPoint), mPrevious(screenPoint), mStart(screenPoint),
      mTimestamp(timestamp) {}

// Inverts the view's transform to the screen. A null view means the window; if that is gone too,
// the screen point is returned unchanged.
CGPoint UITouch::toView(CGPoint screen, const UIView* view) const {
    const UIView* target = view;
    if (!target) {
        target = mWindow.lock().get();
    }
    if (!target) {
        return screen;
    }
    return CGPointApplyAffineTransform(screen, CGAffineTransformInvert(target->transformToScreen()));
}

CGPoint UITouch::locationInView(const UIView* view) const {
    return toView(mPoint, view);
}

CGPoint UITouch::previousLocationInView(const UIView* view) const {
    return toView(mPrevious, view);
}

void UITouch::moveTo(CGPoint screenPoint, double timestamp, UITouchPhase phase) {
    // Saved before mPoint is overwritten; mStart keeps the touch-down point.
    mPrevious = mPoint;
    mPoint = screenPoint;
    mTimestamp = timestamp;
    mPhase = phase;
}

} // namespace pf
