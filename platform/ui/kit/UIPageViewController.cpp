/*
 * Shows one child page at a time and replaces it either on request, through setViewControllers, or
 * by a finger swipe that asks the data source for the neighbouring page. Both ways open a
 * transition, add the incoming page as a child and place its view; show then makes it the single
 * entry in mPages and detaches the old one. Requests through setViewControllers are queued,
 * whereas a swipe during a transition is refused. The orientation has to be set before the view
 * loads, because loadView builds the swipe recognizer from it.
 */
#include "platform/ui/kit/UIPageViewController.h"

#include <algorithm>
#include <cmath>

#include "platform/base/RunLoop.h"
#include "platform/ui/kit/UIGestureRecognizer.h"
#include "platform/ui/kit/UIScreen.h"
#include "platform/ui/kit/UITouch.h"

namespace pf {

std::shared_ptr<UIPageViewController>
UIPageViewController::create(UIPageViewControllerTransitionStyle style,
                             UIPageViewControllerNavigationOrientation orientation,
                             std::shared_ptr<Dictionary> options) {
    return createAs<UIPageViewController>(style, orientation, std::move(options));
}

void UIPageViewController::initWithTransitionStyle(UIPageViewControllerTransitionStyle style,
                                                   UIPageViewControllerNavigationOrientation orientation,
                                                   std::shared_ptr<Dictionary> options) {
    mStyle = style;
    mOrientation = orientation;
    mOptions = std::move(options);
}

namespace {

// A finger moved along the pager's axis toward a page there is (a move mostly across it, or toward no page, fails,
// leaving it to the pages' own lists).
class PageSwipeRecognizer : public UIPanGestureRecognizer {
public:
    // The pager's view holds this recognizer, so the pager is kept weakly to avoid a cycle.
    PageSwipeRecognizer(std::weak_ptr<Object> pager, bool horizontal) : mPager(std::move(pager)), mHorizontal(horizontal) {}
    // A horizontal move of (-30, 10) runs mainly along the axis and is negative, so the data
    // source is asked for the page after; (30, 10) asks for the one before. A move of (10, -30),
    // or an exact diagonal, is refused. So is a move when there is no pager, data source or
    // current page.
    bool takesMove(CGPoint t) const override {
        CGFloat along = mHorizontal ? t.x : t.y;
        CGFloat across = mHorizontal ? t.y : t.x;
        auto pager = std::static_pointer_cast<UIPageViewController>(mPager.lock());
        if (!pager || std::fabs(across) >= std::fabs(along) || pager->viewControllers().empty()) {
            return false;
        }
        auto source = pager->dataSource().lock();
        auto& current = *pager->viewControllers().front();
        return source && (along < 0 ? source->pageViewControllerViewControllerAfterViewController(*pager, current)
                                    : source->pageViewControllerViewControllerBeforeViewController(*pager, current));
    }
    void touchMoved(UITouch& touch) override {
        // The direction is judged only until the gesture is recognized, and only once the finger
        // has gone at least kThreshold. Failing returns before the base class sees the move, so
        // the pan can't begin.
        if (state() == UIGestureRecognizerStatePossible) {
            CGPoint p = touch.screenLocation(), start = touch.screenStart();
            CGPoint t = CGPointMake(p.x - start.x, p.y - start.y);
            if (std::hypot(t.x, t.y) >= kThreshold && !takesMove(t)) {
                setState(UIGestureRecognizerStateFailed);
                return;
            }
        }
        UIPanGestureRecognizer::touchMoved(touch);
    }
    const char* className() const override { return "PageSwipeRecognizer"; }

private:
    std::weak_ptr<Object> mPager;
    bool mHorizontal;
};

// How far the finger must have moved the page, in points, for the page to turn when it lifts.
constexpr CGFloat kTurnDistance = 50;

} // namespace

void UIPageViewController::loadView() {
    auto view = UIView::create(UIScreen::mainScreen().bounds());
    view->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    view->setClipsToBounds(true);
    setView(view);
    // The user's swipe: the page turns toward the finger's way once it lifts far enough from where it came down.
    bool horizontal = mOrientation == UIPageViewControllerNavigationOrientationHorizontal;
    // The controller's view owns the recognizer and its action, so a strong reference here would
    // keep the controller alive for good.
    std::weak_ptr<Object> weak = weak_from_this();
    auto pan = std::make_shared<PageSwipeRecognizer>(weak, horizontal);
    pan->addTarget(weak, [weak, horizontal](UIGestureRecognizer& g) {
        auto self = std::static_pointer_cast<UIPageViewController>(weak.lock());
        // Moves in progress and cancelled gestures are ignored; a turn is decided when the finger
        // lifts.
        if (!self || g.state() != UIGestureRecognizerStateEnded) {
            return;
        }
        CGPoint t = static_cast<UIPanGestureRecognizer&>(g).translationInView(nullptr);
        CGFloat moved = horizontal ? t.x : t.y;
        // The sign gives the direction: -60 turns forward, 60 turns back, and 49 either way leaves
        // the page as it is.
        if (std::fabs(moved) >= kTurnDistance) {
            self->swipe(moved < 0 ? UIPageViewControllerNavigationDirectionForward
                                  : UIPageViewControllerNavigationDirectionReverse,
                        true);
        }
    });
    view->addGestureRecognizer(pan);
    // Pages set before the view was loaded are already in mPages but have no superview, so they
    // are put in place now.
    for (auto& page : mPages) {
        auto v = page->view();
        v->setFrame(view->bounds());
        view->addSubview(v);
    }
}

void UIPageViewController::layoutContainer() {
    auto* view = viewIfLoaded();
    // During a transition the frames are left alone. When the incoming page takes over, show gives
    // it the bounds of that moment, so a change of size in between is picked up.
    if (!view || isInTransition()) {
        return;
    }
    for (auto& page : mPages) {
        if (page->viewIfLoaded() && page->viewIfLoaded()->superview() == view) {
            page->viewIfLoaded()->setFrame(view->bounds());
        }
    }
}

// Makes the given page the single shown one and is harmless for a page already shown. The new view
// is added before the old ones are removed, so the container isn't empty in between. The page must
// not be null and should already be a child, because no parent is set here.
void UIPageViewController::show(const std::shared_ptr<UIViewController>& page) {
    auto old = mPages;
    mPages = {page};
    auto* view = viewIfLoaded();
    if (view) {
        auto v = page->view();
        v->setFrame(view->bounds());
        if (v->superview() != view) {
            view->addSubview(v);
        }
    }
    for (auto& c : old) {
        if (c == page) {
            continue;
        }
        if (view && c->viewIfLoaded() && c->viewIfLoaded()->superview() == view) {
            c->viewIfLoaded()->removeFromSuperview();
        }
        // An old page that has meanwhile moved to another parent is left to that parent.
        if (c->mParent == this) {
            c->willMoveToParentViewController(nullptr);
            c->removeFromParentViewController();
        }
    }
}

// One full page away along the axis: with bounds of 320 by 480, forward is x 320 and reverse x
// -320 when horizontal, or y 480 and y -480 when vertical. Without a loaded view the result is an
// empty rectangle at the origin.
CGRect UIPageViewController::besideFrame(UIPageViewControllerNavigationDirection direction) const {
    CGRect b = viewIfLoaded() ? viewIfLoaded()->bounds() : CGRectZero;
    CGFloat sign = direction == UIPageViewControllerNavigationDirectionForward ? 1 : -1;
    return mOrientation == UIPageViewControllerNavigationOrientationHorizontal
               ? CGRectOffset(b, sign * b.size.width, 0)
               : CGRectOffset(b, 0, sign * b.size.height);
}

void UIPageViewController::setViewControllers(std::vector<std::shared_ptr<UIViewController>> controllers,
                                              UIPageViewControllerNavigationDirection direction, bool animated,
                                              std::function<void(bool)> completion) {
    // Nulls go first, so a list holding nothing else counts as empty below and its completion gets
    // false. Of what remains, just the first controller is used.
    std::erase(controllers, nullptr);
    auto self = std::static_pointer_cast<UIPageViewController>(selfRef());
    enqueueTransition([self, controllers, direction, animated, completion] {
        if (controllers.empty()) {
            if (completion) {
                completion(false);
            }
            return;
        }
        self->beginTransition();
        auto incoming = controllers.front();
        // Read before addChildViewController changes the parent. It makes sure
        // didMoveToParentViewController is sent only for a page that is new here.
        bool added = incoming->mParent != self.get();
        self->addChildViewController(incoming);
        // A view outside a window can't be seen turning, so the change then finishes at once even
        // if animation was asked for.
        bool shown = self->viewIfLoaded() && self->viewIfLoaded()->window();
        bool turns = animated && shown;
        if (auto* view = self->viewIfLoaded()) {
            auto v = incoming->view();
            // Setting the page already on show again, even animated, must not throw it off to the
            // side, so it keeps the full bounds.
            bool alreadyShown = v->superview() == view && !self->mPages.empty() && self->mPages.front() == incoming;
            // A page turned to comes from the side of its direction; the shown page stays in place until it is gone.
            v->setFrame(turns && !alreadyShown ? self->besideFrame(direction) : view->bounds());
            if (v->superview() != view) {
                view->addSubview(v);
            }
        }
        auto finish = [self, incoming, added, completion] {
            self->show(incoming);
            if (added) {
                incoming->didMoveToParentViewController(self.get());
            }
            // The busy flag is cleared before the completion so that the completion can start the
            // next change itself. If the flag is set again afterwards, another transition is under
            // way and finishTransition is left to it.
            self->mBusy = false;
            if (completion) {
                completion(true);
            }
            if (!self->mBusy) {
                self->finishTransition();
            }
        };
        if (turns) {
            // The closure holds the pager and the incoming page, so both stay alive until the
            // delay is over.
            RunLoop::main()->performAfterDelay(finish, kUIPageTransitionDuration, {kRunLoopCommonModes});
        } else {
            finish();
        }
    });
}

// Turns to the neighbouring page and returns true if a turn started. With completes false the
// incoming page is brought in and taken away again, and the current one stays.
bool UIPageViewController::swipe(UIPageViewControllerNavigationDirection direction, bool completes) {
    if (isInTransition() || mPages.empty()) {
        return false;
    }
    auto self = std::static_pointer_cast<UIPageViewController>(selfRef());
    auto current = mPages.front();
    auto source = mDataSource.lock();
    if (!source) {
        return false;
    }
    auto next = direction == UIPageViewControllerNavigationDirectionForward
                    ? source->pageViewControllerViewControllerAfterViewController(*this, *current)
                    : source->pageViewControllerViewControllerBeforeViewController(*this, *current);
    // No neighbour, or the current page itself, means nothing to turn to. These refusals come
    // before beginTransition, so no transition is left open by a false return.
    if (!next || next == current) {
        return false;
    }
    beginTransition();
    if (auto delegate = mDelegate.lock()) {
        delegate->pageViewControllerWillTransitionToViewControllers(*this, {next});
    }
    bool added = next->mParent != this;
    addChildViewController(next);
    if (auto* view = viewIfLoaded()) {
        // The incoming page lies beside the shown one while the finger moves it.
        auto v = next->view();
        v->setFrame(besideFrame(direction));
        if (v->superview() != view) {
            view->addSubview(v);
        }
    }
    RunLoop::main()->performAfterDelay(
        [self, current, next, added, completes] {
            // mPages has not changed during the delay, so a completed turn swaps the pages now
            // through show, and didMoveToParentViewController follows once the page is in place.
            if (completes) {
                self->show(next);
                if (added) {
                    next->didMoveToParentViewController(self.get());
                }
            } else {
                // Undoes the start of the turn. The page is detached only if this swipe added it;
                // one that was already a child stays a child.
                if (next->viewIfLoaded() && next->viewIfLoaded()->superview() == self->viewIfLoaded()) {
                    next->viewIfLoaded()->removeFromSuperview();
                }
                if (added && next->mParent == self.get()) {
                    next->willMoveToParentViewController(nullptr);
                    next->removeFromParentViewController();
                }
            }
            // The delegate gets the page that was current at the start as the previous one, and
            // completes tells it whether the turn went through. The transition is closed after
            // this call.
            if (auto delegate = self->mDelegate.lock()) {
                delegate->pageViewControllerDidFinishAnimating(*self, true, {current}, completes);
            }
            self->finishTransition();
        },
        kUIPageTransitionDuration, {kRunLoopCommonModes});
    return true;
}

} // namespace pf
