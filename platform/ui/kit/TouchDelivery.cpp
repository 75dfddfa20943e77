/*
 * Turns one finger's down, move, up and cancel into calls on gesture recognizers and on the view
 * hit, and turns wheel notches into scrolling. The touch calls share one static record: touchDown
 * fills it, step feeds each event to the recognizers, arbitrate decides which of them may act, and
 * finish resets them and empties the record. Within a step the recognizers go first, so one that
 * wins can cancel the view's touches before the view sees the event. A separate flag marks a touch
 * that landed on the edit menu, which bypasses all of this until the finger lifts. The wheel calls
 * keep no state here.
 */
#include "platform/ui/kit/TouchDelivery.h"

#include <algorithm>
#include <vector>

#include "platform/ui/kit/UIApplication.h"
#include "platform/ui/kit/UIControl.h"
#include "platform/ui/kit/UIGestureRecognizer.h"
#include "platform/ui/kit/UIMenuController.h"
#include "platform/ui/kit/UIScrollView.h"
#include "platform/ui/kit/UITouch.h"
#include "platform/ui/kit/UIWindow.h"

namespace pf {
namespace {

// The touch in progress; a null touch means there is none. finish() assigns a fresh Tracking{}, so
// a new field needs a default that fits the idle state.
struct Tracking {
    std::shared_ptr<UITouch> touch;
    std::shared_ptr<UIEvent> event;
    std::vector<std::shared_ptr<UIGestureRecognizer>> members;
    // Raw pointers used only for comparison; members owns the recognizers and is cleared together
    // with this.
    std::vector<UIGestureRecognizer*> accepted;
    // The first recognizer accepted. Later ones are checked for simultaneity against this one
    // only, not against each one accepted.
    std::weak_ptr<UIGestureRecognizer> winner;
    bool viewBegan = false;
    bool viewCancelled = false;
};

Tracking& tracking() {
    static Tracking t;
    return t;
}

// The finger came down on the edit menu: the touch belongs to the menu, not to the views under it.
bool& menuTouch() {
    static bool onMenu = false;
    return onMenu;
}

bool active(const UIGestureRecognizer& r) {
    auto s = r.state();
    return r.view() && r.isEnabled() && s != UIGestureRecognizerStateFailed && s != UIGestureRecognizerStateCancelled;
}

bool accepted(const UIGestureRecognizer* r) {
    auto& a = tracking().accepted;
    return std::find(a.begin(), a.end(), r) != a.end();
}

// One delegate's yes is enough, each being asked with its own recognizer first. Without delegates
// two recognizers exclude each other.
bool simultaneous(UIGestureRecognizer& a, UIGestureRecognizer& b) {
    auto da = a.delegate();
    auto db = b.delegate();
    return (da && da->gestureRecognizerShouldRecognizeSimultaneouslyWithGestureRecognizer(a, b)) ||
           (db && db->gestureRecognizerShouldRecognizeSimultaneouslyWithGestureRecognizer(b, a));
}

bool shouldBegin(UIGestureRecognizer& r) {
    auto& t = tracking();
    if (r.yieldsToControls()) {
        // Walks from the touched view up to, but not including, the recognizer's own view. With a
        // tap recognizer on a panel and the touch on a label inside an enabled button of that
        // panel, the walk meets the button and refuses; a recognizer on the button itself isn't
        // stopped by it.
        for (UIView* v = t.touch->view(); v && v != r.view(); v = v->superview()) {
            if (auto* control = dynamic_cast<UIControl*>(v); control && control->isEnabled()) {
                return false;
            }
        }
    }
    auto d = r.delegate();
    return !d || d->gestureRecognizerShouldBegin(r);
}

// Tells the view at most once, and only if it had touchesBegan. The flag goes up before the call,
// so a handler that leads back here can't cause a second cancellation.
void cancelView() {
    auto& t = tracking();
    if (t.viewBegan && !t.viewCancelled) {
        t.viewCancelled = true;
        if (auto view = t.touch->viewRef()) {
            view->touchesCancelled(*t.touch, t.event.get());
        }
    }
}

// Settles who wins after a step and sends the actions of the recognizers that run.
void arbitrate() {
    auto& t = tracking();
    // Works on a copy, because delegates and actions called in the loop may reset delivery and
    // clear the original vector.
    auto members = t.members;
    for (auto& r : members) {
        // Accepted recognizers are past this contest; step() sends their later actions.
        if (!r->view() || accepted(r.get())) {
            continue;
        }
        auto s = r->state();
        if (s != UIGestureRecognizerStateBegan && s != UIGestureRecognizerStateRecognized) {
            continue;
        }
        // If r needs another to fail, there are three outcomes: the other is still Possible and r
        // keeps its state for a later pass; it has Failed and r goes on; it is in another state,
        // such as Recognized, and r fails.
        if (auto required = r->requiredToFail()) {
            if (required->state() == UIGestureRecognizerStatePossible && required->view()) {
                continue; // waits for the other to fail
            }
            if (required->state() != UIGestureRecognizerStateFailed) {
                r->setState(UIGestureRecognizerStateFailed);
                continue;
            }
        }
        auto winner = t.winner.lock();
        if ((winner && !simultaneous(*winner, *r)) || !shouldBegin(*r)) {
            r->setState(UIGestureRecognizerStateFailed);
            continue;
        }
        if (!winner) {
            t.winner = r;
        }
        t.accepted.push_back(r.get());
        // Rivals still Possible are failed now, so they get no more steps. One that requires r to
        // fail is spared here; should it recognize later, the dependency check above fails it.
        for (auto& other : members) {
            if (other != r && !accepted(other.get()) && other->state() == UIGestureRecognizerStatePossible &&
                !simultaneous(*r, *other) && other->requiredToFail() != r) {
                other->setState(UIGestureRecognizerStateFailed);
            }
        }
        // The view hears of the cancellation before the action runs.
        if (r->cancelsTouchesInView()) {
            cancelView();
        }
        r->sendActions();
    }
}

// Delivers one event to each recognizer still in play, then settles the contest once all have seen
// it, so ties go to the earlier member rather than to whichever reacted first.
template <class F> void step(F&& deliver) {
    auto& t = tracking();
    auto members = t.members;
    for (auto& r : members) {
        if (!active(*r) || (r->state() == UIGestureRecognizerStateEnded)) {
            continue;
        }
        auto before = r->state();
        deliver(*r);
        // Changed counts even when the state was Changed before, since a continuing drag reports
        // every move. A recognizer that has just begun isn't accepted yet; arbitrate() sends its
        // first action.
        if (accepted(r.get()) && (r->state() != before || r->state() == UIGestureRecognizerStateChanged)) {
            r->sendActions();
        }
    }
    arbitrate();
}

// A touch whose view left its window is cancelled.
bool viewStillThere() {
    // Moving to another window counts as leaving too. On false the cancellations have been
    // delivered and the caller must not deliver its own event; the record stays until touchUp,
    // touchCancel or reset clears it.
    auto& t = tracking();
    auto view = t.touch->viewRef();
    if (view && view->window() == t.touch->window()) {
        return true;
    }
    step([&](UIGestureRecognizer& r) { r.touchCancelled(*t.touch); });
    cancelView();
    return false;
}

void finish() {
    auto& t = tracking();
    // Must come before the assignment, which drops the list of recognizers to reset.
    for (auto& r : t.members) {
        r->reset();
    }
    t = Tracking{};
}

} // namespace

UIView* TouchDelivery::hitTest(CGPoint screenPoint) {
    auto windows = UIApplication::sharedApplication().windows();
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        auto& w = *it;
        // Maps the screen point into the window's own space: in a window shifted down by 20,
        // screen (50, 60) becomes (50, 40).
        CGPoint p = CGPointApplyAffineTransform(screenPoint, CGAffineTransformInvert(w->transformToScreen()));
        if (UIView* hit = w->hitTest(p, nullptr)) {
            return hit;
        }
    }
    return nullptr;
}

namespace {

bool canMoveAlong(const UIScrollView& scroll, bool vertical) {
    if (!scroll.isScrollEnabled()) {
        return false;
    }
    CGPoint lo = scroll.minimumContentOffset();
    CGPoint hi = scroll.maximumContentOffset();
    // Compares the limits, not the current offset: a list already at its end still takes the
    // wheel, while one whose content fits (both limits equal) leaves it to a scroll view further
    // out.
    return vertical ? hi.y > lo.y : hi.x > lo.x;
}

// Whether the view paints its area: a background colour that shows, or a picture.
bool drawsItsArea(UIView& view) {
    auto background = view.backgroundColor();
    return (background && (background->a > 0 || background->patternImage)) || view.layer()->contents();
}

// The wheel's scroll view in the view's subtree at the point (the view's space); `covered` is set once a view that
// draws there was passed, which hides what lies behind it. A view in an animation still takes the wheel, as it
// takes the moves of a drag begun before the animation: the wheel's notches are one continued drag.
UIScrollView* wheelTargetIn(UIView& view, CGPoint point, bool vertical, bool& covered) {
    // Such a view prunes its subtree and leaves `covered` alone, so views behind it are still
    // searched.
    if (!view.receivesTouches() || !view.pointInside(point, nullptr)) {
        return nullptr;
    }
    auto subviews = view.subviews();
    for (auto it = subviews.rbegin(); it != subviews.rend() && !covered; ++it) {
        CGPoint p = CGPointApplyAffineTransform(point, CGAffineTransformInvert((*it)->transformToSuperview()));
        if (UIScrollView* found = wheelTargetIn(**it, p, vertical, covered)) {
            return found;
        }
    }
    // The view holding what covered the point still counts: a list behind its own rows.
    if (auto* scroll = dynamic_cast<UIScrollView*>(&view); scroll && canMoveAlong(*scroll, vertical)) {
        return scroll;
    }
    // Set after the view's own scroll test. A coloured row in a list sets it, which ends the
    // list's loop over subviews, yet the list is then tested itself and found.
    covered = covered || drawsItsArea(view);
    return nullptr;
}

} // namespace

UIScrollView* TouchDelivery::wheelTarget(CGPoint screenPoint, bool vertical) {
    auto windows = UIApplication::sharedApplication().windows();
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        auto& w = *it;
        CGPoint p = CGPointApplyAffineTransform(screenPoint, CGAffineTransformInvert(w->transformToScreen()));
        // A window that takes no touch at the point doesn't block the windows behind it.
        if (!w->hitTest(p, nullptr)) {
            continue;
        }
        bool covered = false;
        if (UIScrollView* found = wheelTargetIn(*w, p, vertical, covered)) {
            return found;
        }
        if (covered) {
            return nullptr;
        }
    }
    return nullptr;
}

UIScrollView* TouchDelivery::wheel(CGPoint screenPoint, int notchesX, int notchesY) {
    if (notchesX == 0 && notchesY == 0) {
        return nullptr;
    }
    const bool vertical = notchesY != 0;
    UIScrollView* scroll = wheelTarget(screenPoint, vertical);
    if (!scroll) {
        return nullptr;
    }
    const CGFloat notches = static_cast<CGFloat>(std::clamp(vertical ? notchesY : notchesX, -100, 100));
    // The sign flips because positive notches go toward the start of the content: 3 vertical
    // notches give (0, -120). With the clamp, one call asks for at most 4000 points.
    const CGFloat points = -notches * kWheelNotchPoints;
    scroll->scrollByWheel(vertical ? CGPointMake(0, points) : CGPointMake(points, 0));
    return scroll;
}

UIView* TouchDelivery::touchDown(CGPoint screenPoint, double timestamp) {
    // A touch still tracked is dropped: its recognizers are reset, but its view gets no
    // touchesCancelled.
    reset();
    // The edit menu lies over every window: a touch on it picks an item when lifted there; a touch elsewhere hides
    // it and goes on to the views.
    UIMenuController& menu = UIMenuController::sharedMenuController();
    if (menu.isMenuVisible()) {
        if (CGRectContainsPoint(menu.menuFrame(), screenPoint)) {
            menuTouch() = true;
            return nullptr;
        }
        menu.setMenuVisible(false);
    }
    UIView* hit = hitTest(screenPoint);
    if (!hit) {
        return nullptr;
    }
    auto& t = tracking();
    // Strong references, as the recognizers' callbacks below may remove the view before its
    // touchesBegan is sent.
    auto view = std::static_pointer_cast<UIView>(hit->self());
    auto window = std::static_pointer_cast<UIWindow>(hit->window()->self());
    t.touch = std::make_shared<UITouch>(view, window, screenPoint, timestamp);
    t.event = std::make_shared<UIEvent>(t.touch);
    // The list is fixed for the whole touch; a recognizer added or enabled later joins at the next
    // touch-down.
    for (UIView* v = hit; v; v = v->superview()) {
        for (auto& r : v->gestureRecognizers()) {
            if (!r->isEnabled()) {
                continue;
            }
            auto d = r->delegate();
            if (d && !d->gestureRecognizerShouldReceiveTouch(*r, *t.touch)) {
                continue;
            }
            t.members.push_back(r);
        }
    }
    step([&](UIGestureRecognizer& r) { r.touchBegan(*t.touch); });
    if (!t.viewCancelled) {
        t.viewBegan = true;
        view->touchesBegan(*t.touch, t.event.get());
    }
    return hit;
}

void TouchDelivery::touchMove(CGPoint screenPoint, double timestamp) {
    if (menuTouch()) {
        return;
    }
    auto& t = tracking();
    if (!t.touch) {
        return;
    }
    // Keeps the UITouch alive while callbacks hold a reference to it, even if one of them clears
    // the record.
    auto keep = t.touch;
    t.touch->moveTo(screenPoint, timestamp, UITouchPhaseMoved);
    if (!viewStillThere()) {
        return;
    }
    step([&](UIGestureRecognizer& r) { r.touchMoved(*t.touch); });
    if (!t.viewCancelled) {
        if (auto view = t.touch->viewRef()) {
            view->touchesMoved(*t.touch, t.event.get());
        }
    }
}

void TouchDelivery::touchUp(CGPoint screenPoint, double timestamp) {
    if (menuTouch()) {
        menuTouch() = false;
        UIMenuController& menu = UIMenuController::sharedMenuController();
        // Lifting where there is no item chooses nothing.
        if (auto title = menu.itemTitleAt(screenPoint)) {
            menu.chooseItem(*title);
        }
        return;
    }
    auto& t = tracking();
    if (!t.touch) {
        return;
    }
    auto keep = t.touch;
    t.touch->moveTo(screenPoint, timestamp, UITouchPhaseEnded);
    if (viewStillThere()) {
        step([&](UIGestureRecognizer& r) { r.touchEnded(*t.touch); });
        // Recognizers that still wait for another to fail get their answer now.
        for (auto& r : t.members) {
            // Say A is Recognized but requires B, which is still Possible: failing B here lets the
            // arbitrate() below accept A and send its action.
            if (r->state() == UIGestureRecognizerStatePossible) {
                r->setState(UIGestureRecognizerStateFailed);
            }
        }
        arbitrate();
        if (!t.viewCancelled) {
            if (auto view = t.touch->viewRef()) {
                view->touchesEnded(*t.touch, t.event.get());
            }
        }
    }
    finish();
}

void TouchDelivery::touchCancel(double timestamp) {
    menuTouch() = false;
    auto& t = tracking();
    if (!t.touch) {
        return;
    }
    auto keep = t.touch;
    // The finger stays at its last location; only the time and the phase change.
    t.touch->moveTo(t.touch->screenLocation(), timestamp, UITouchPhaseCancelled);
    step([&](UIGestureRecognizer& r) { r.touchCancelled(*t.touch); });
    cancelView();
    finish();
}

// The argument isn't needed, since arbitrate() looks through all members. A recognizer that isn't
// a member of the current touch is therefore ignored.
void TouchDelivery::recognizerChanged(UIGestureRecognizer&) {
    if (tracking().touch) {
        auto keep = tracking().touch;
        arbitrate();
    }
}

std::shared_ptr<UITouch> TouchDelivery::currentTouch() {
    return tracking().touch;
}

// Sends no cancellation to the view; touchCancel does that.
void TouchDelivery::reset() {
    menuTouch() = false;
    finish();
}

} // namespace pf
