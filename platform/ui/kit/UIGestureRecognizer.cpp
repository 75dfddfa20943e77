/*
 * Recognizes taps, long presses and pans, each as a small state machine fed with the calls for one
 * touch. A recognizer starts as Possible and either fails or moves on to a recognized or running
 * state; reset() makes it ready for another touch. The touch methods only change the state, and
 * the actions run when sendActions is called. The long press can also begin from a main loop
 * timer, which then tells TouchDelivery. Movement is measured on the screen, from where the touch
 * started.
 */
#include "platform/ui/kit/UIGestureRecognizer.h"

#include <cmath>

#include "platform/base/RunLoop.h"
#include "platform/ui/kit/TouchDelivery.h"
#include "platform/ui/kit/UITouch.h"
#include "platform/ui/kit/UIView.h"

namespace pf {
namespace {

CGFloat distance(CGPoint a, CGPoint b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

} // namespace

void UIGestureRecognizer::addTarget(const std::weak_ptr<const void>& target, Action action) {
    mTargets.push_back({target, true, std::move(action)});
}

void UIGestureRecognizer::addAction(Action action) {
    mTargets.push_back({{}, false, std::move(action)});
}

void UIGestureRecognizer::setEnabled(bool enabled) {
    mEnabled = enabled;
    // Only a gesture under way has something to cancel, and its targets hear of it at once. In
    // other states just the flag changes.
    if (!enabled && (mState == UIGestureRecognizerStateBegan || mState == UIGestureRecognizerStateChanged)) {
        setState(UIGestureRecognizerStateCancelled);
        sendActions();
    }
}

CGPoint UIGestureRecognizer::locationInView(const UIView* view) const {
    return mTouch ? mTouch->locationInView(view) : CGPointZero;
}

void UIGestureRecognizer::touchCancelled(UITouch&) {
    if (mState == UIGestureRecognizerStateBegan || mState == UIGestureRecognizerStateChanged) {
        setState(UIGestureRecognizerStateCancelled);
    } else if (mState == UIGestureRecognizerStatePossible) {
        setState(UIGestureRecognizerStateFailed);
    }
}

void UIGestureRecognizer::reset() {
    mState = UIGestureRecognizerStatePossible;
    mTouch.reset();
}

void UIGestureRecognizer::setState(UIGestureRecognizerState state) {
    mState = state;
}

void UIGestureRecognizer::sendActions() {
    // An action may release the recognizer or change its targets, so the loop works on a copy with
    // the recognizer held.
    auto keep = self();
    auto targets = mTargets;
    for (auto& t : targets) {
        // An entry from addAction has an empty weak pointer, which also reads as expired;
        // hasTarget tells it from a target that has gone.
        if (t.hasTarget && t.target.expired()) {
            continue;
        }
        if (t.action) {
            t.action(*this);
        }
    }
}

// ---- tap

std::shared_ptr<UITapGestureRecognizer> UITapGestureRecognizer::create(Action action) {
    auto r = std::make_shared<UITapGestureRecognizer>();
    if (action) {
        r->addAction(std::move(action));
    }
    return r;
}

void UITapGestureRecognizer::touchBegan(UITouch& touch) {
    mTouch = std::static_pointer_cast<UITouch>(touch.self());
}

void UITapGestureRecognizer::touchMoved(UITouch& touch) {
    // Straying beyond kSlop fails the tap for good: coming back before lifting doesn't help, as
    // touchEnded accepts only the Possible state.
    if (state() == UIGestureRecognizerStatePossible && distance(touch.screenLocation(), touch.screenStart()) > kSlop) {
        setState(UIGestureRecognizerStateFailed);
    }
}

void UITapGestureRecognizer::touchEnded(UITouch& touch) {
    if (state() != UIGestureRecognizerStatePossible) {
        return;
    }
    // The distance is tested again because the lift may come at a point no move reported. Exactly
    // kSlop still counts as a tap.
    setState(distance(touch.screenLocation(), touch.screenStart()) <= kSlop ? UIGestureRecognizerStateRecognized
                                                                            : UIGestureRecognizerStateFailed);
}

// ---- long press

std::shared_ptr<UILongPressGestureRecognizer> UILongPressGestureRecognizer::create(Action action) {
    auto r = std::make_shared<UILongPressGestureRecognizer>();
    if (action) {
        r->addAction(std::move(action));
    }
    return r;
}

UILongPressGestureRecognizer::~UILongPressGestureRecognizer() {
    cancelTimer();
}

void UILongPressGestureRecognizer::cancelTimer() {
    // Zero stands for no timer pending, so calling this repeatedly does no harm.
    if (mTimer) {
        RunLoop::main()->cancelPerform(mTimer);
        mTimer = 0;
    }
}

void UILongPressGestureRecognizer::touchBegan(UITouch& touch) {
    mTouch = std::static_pointer_cast<UITouch>(touch.self());
    cancelTimer();
    // The queued task must not keep the recognizer alive; if it has gone by then, the task does
    // nothing.
    std::weak_ptr<UILongPressGestureRecognizer> weak = std::static_pointer_cast<UILongPressGestureRecognizer>(self());
    mTimer = RunLoop::main()->performAfterDelay(
        [weak] {
            auto r = weak.lock();
            if (!r) {
                return;
            }
            // The timer is spent, so its id is forgotten before anything can try to cancel it.
            r->mTimer = 0;
            if (r->state() == UIGestureRecognizerStatePossible && r->mTouch) {
                r->setState(UIGestureRecognizerStateBegan);
                // A finger held still causes no touch call that would carry the new state onward,
                // so TouchDelivery is told from here.
                TouchDelivery::recognizerChanged(*r);
            }
        },
        mMinimumPressDuration, {kRunLoopCommonModes});
}

void UILongPressGestureRecognizer::touchMoved(UITouch& touch) {
    if (state() == UIGestureRecognizerStatePossible) {
        // The movement limit holds only until the press begins. Afterwards each move, however far,
        // reports Changed.
        if (distance(touch.screenLocation(), touch.screenStart()) > mAllowableMovement) {
            cancelTimer();
            setState(UIGestureRecognizerStateFailed);
        }
    } else if (state() == UIGestureRecognizerStateBegan || state() == UIGestureRecognizerStateChanged) {
        setState(UIGestureRecognizerStateChanged);
    }
}

void UILongPressGestureRecognizer::touchEnded(UITouch&) {
    cancelTimer();
    if (state() == UIGestureRecognizerStateBegan || state() == UIGestureRecognizerStateChanged) {
        setState(UIGestureRecognizerStateEnded);
    } else if (state() == UIGestureRecognizerStatePossible) {
        // Lifted before the minimum duration was up: the press never began, so it fails.
        setState(UIGestureRecognizerStateFailed);
    }
}

void UILongPressGestureRecognizer::reset() {
    // Takes the pending timer away with the touch it was started for, before the state returns to
    // Possible.
    cancelTimer();
    UIGestureRecognizer::reset();
}

// ---- pan

std::shared_ptr<UIPanGestureRecognizer> UIPanGestureRecognizer::create(Action action) {
    auto r = std::make_shared<UIPanGestureRecognizer>();
    if (action) {
        r->addAction(std::move(action));
    }
    return r;
}

// Maps the start point, shifted by mOffset, into the view's space and subtracts it from the
// touch's location there. A null view means the recognizer's own. For a start at x 100 and a touch
// now at 130, an unscaled view gives 30 and one shown at twice its size gives 15.
CGPoint UIPanGestureRecognizer::translationInView(const UIView* view) const {
    if (!mTouch) {
        return CGPointZero;
    }
    const UIView* v = view ? view : this->view();
    CGPoint now = mTouch->locationInView(v);
    CGPoint start = mTouch->screenStart();
    start.x += mOffset.x;
    start.y += mOffset.y;
    CGPoint from = v ? CGPointApplyAffineTransform(start, CGAffineTransformInvert(v->transformToScreen())) : start;
    return CGPointMake(now.x - from.x, now.y - from.y);
}

void UIPanGestureRecognizer::setTranslation(CGPoint translation, const UIView*) {
    if (!mTouch) {
        return;
    }
    CGPoint now = mTouch->screenLocation();
    CGPoint start = mTouch->screenStart();
    // Picks the offset that makes the present position read as the given translation. With a start
    // at 100, a touch at 130 and a translation of 0 the offset is 30; at 135 the pan then reads 5.
    mOffset = CGPointMake(now.x - translation.x - start.x, now.y - translation.y - start.y);
}

void UIPanGestureRecognizer::touchBegan(UITouch& touch) {
    mTouch = std::static_pointer_cast<UITouch>(touch.self());
    // A shift left from an earlier pan would falsify this one's translation.
    mOffset = CGPointZero;
}

void UIPanGestureRecognizer::touchMoved(UITouch& touch) {
    if (state() == UIGestureRecognizerStatePossible) {
        // Reaching kThreshold exactly is enough. The start point stays where it was, so the first
        // translation reported already includes the distance travelled to get here.
        if (distance(touch.screenLocation(), touch.screenStart()) >= kThreshold) {
            setState(UIGestureRecognizerStateBegan);
        }
    } else if (state() == UIGestureRecognizerStateBegan || state() == UIGestureRecognizerStateChanged) {
        setState(UIGestureRecognizerStateChanged);
    }
}

void UIPanGestureRecognizer::touchEnded(UITouch&) {
    if (state() == UIGestureRecognizerStateBegan || state() == UIGestureRecognizerStateChanged) {
        setState(UIGestureRecognizerStateEnded);
    } else if (state() == UIGestureRecognizerStatePossible) {
        // A touch lifted before reaching the threshold was no pan, so it fails rather than ends.
        setState(UIGestureRecognizerStateFailed);
    }
}

} // namespace pf
