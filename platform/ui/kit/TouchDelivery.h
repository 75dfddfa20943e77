#pragma once

#include <memory>

#include "platform/ui/base/CGGeometry.h"

namespace pf {

class UIGestureRecognizer;
class UIScrollView;
class UITouch;
class UIView;

// Delivers one finger's touches. At touch-down the windows are hit-tested front to back (hidden, transparent and
// non-interactive views prune their subtrees) and the touch is bound to the view hit. The recognizers of that view
// and its ancestors (innermost first, one view's in the order added; shouldReceiveTouch filters) watch each step
// before the view gets it. The first to begin or recognize wins and the others fail, unless a delegate lets both
// run; a tap yields to an enabled control beneath it. A winner that cancels touches in view turns the view's
// touches into touchesCancelled. Actions are sent synchronously, during delivery. A touch whose view leaves its
// window is cancelled.
class TouchDelivery {
public:
    // The view hit, or null when the touch fell on no window.
    static UIView* touchDown(CGPoint screenPoint, double timestamp);
    static void touchMove(CGPoint screenPoint, double timestamp);
    static void touchUp(CGPoint screenPoint, double timestamp);
    // The finger's touch is taken away (the window lost the focus): its recognizers and its view are told the
    // touch was cancelled. Nothing happens without a touch.
    static void touchCancel(double timestamp);
    // A recognizer changed state outside a touch step (a long press's timer).
    static void recognizerChanged(UIGestureRecognizer& recognizer);
    static std::shared_ptr<UITouch> currentTouch();
    // The view under a screen point, as a touch-down would find it.
    static UIView* hitTest(CGPoint screenPoint);
    static void reset();

    // The pointer's wheel turned over a screen point by whole notches (positive: toward the top or the left of the
    // content, as the wheel turned away from the person), along one axis (the vertical when both are given). The
    // scroll view under the point that can move along that axis scrolls by kWheelNotchPoints a notch, as a short
    // drag there would (UIScrollView::scrollByWheel). Answers the scroll view moved, or null.
    static UIScrollView* wheel(CGPoint screenPoint, int notchesX, int notchesY);
    // The scroll view a wheel over the point moves along the axis: the innermost one under it that can move that
    // way. The search looks through views that draw nothing there (a clear view laid over a list to catch taps) to
    // the views behind them, never through a view that draws (a background colour, a picture) nor into the views
    // of a window that takes no touches at the point; it passes over hidden, transparent and non-interactive
    // views as a touch does (a view in an animation still takes the wheel: the notches are one drag going on).
    static UIScrollView* wheelTarget(CGPoint screenPoint, bool vertical);
};

inline constexpr CGFloat kWheelNotchPoints = 40;

} // namespace pf
