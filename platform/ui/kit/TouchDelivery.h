#pragma once

#include <memory>

#include "platform/ui/base/CGGeometry.h"

namespace pf {

class UIGestureRecognizer;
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
};

} // namespace pf
