/*
 * Finger drags, wheel steps, programmatic scrolls and zooms all move the content through
 * applyOffset, which writes the bounds origin and tells the delegate. The pan recognizer measures
 * the finger's speed, handlePan turns its translation into offsets, and endDrag turns the speed
 * into a place to rest. startGlide records the path there, and tick follows it on the main run
 * loop. Decelerations and animated scrolls share one set of glide fields and are told apart by two
 * flags. Delegates may stop or replace a glide from inside a call, so state is checked again
 * afterwards.
 */
#include "platform/ui/kit/UIScrollView.h"

#include <algorithm>
#include <cmath>

#include "platform/base/Clock.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/kit/UITouch.h"
#include "platform/ui/kit/UIViewAnimation.h"

namespace pf {

namespace {

constexpr double kTick = 1.0 / 60.0;
constexpr double kSnapDuration = 0.3; // bounce back, paging snap, animated scroll
constexpr double kLongestDeceleration = 3.0;
// How far the wheel pulls the content past an edge (it springs back).
constexpr CGFloat kWheelStretch = 10;

int ticksFor(double seconds) {
    // Rounding can put 0.3 s a hair above 18 ticks; the small subtraction keeps that from becoming
    // 19. At least one tick is returned, because tick() divides by the count.
    return std::max(1, int(std::ceil(seconds / kTick - 1e-6)));
}

} // namespace

void UIRegisterTrackingRunLoopMode() {
    RunLoop::main()->addCommonMode(UITrackingRunLoopMode);
}

// ---- pan

std::shared_ptr<UIScrollViewPanGestureRecognizer> UIScrollViewPanGestureRecognizer::create(Action action) {
    auto r = std::make_shared<UIScrollViewPanGestureRecognizer>();
    if (action) {
        r->addAction(std::move(action));
    }
    return r;
}

CGPoint UIScrollViewPanGestureRecognizer::velocityInView(const UIView*) const {
    return mVelocity;
}

void UIScrollViewPanGestureRecognizer::setReleaseVelocity(CGPoint velocity) {
    mVelocity = velocity;
    mVelocitySet = true;
}

CGPoint UIScrollViewPanGestureRecognizer::screenTranslation() const {
    if (!mTouch) {
        return CGPointZero;
    }
    CGPoint now = mTouch->screenLocation();
    CGPoint start = mTouch->screenStart();
    return CGPointMake(now.x - start.x, now.y - start.y);
}

CGPoint UIScrollViewPanGestureRecognizer::screenStart() const {
    return mTouch ? mTouch->screenStart() : CGPointZero;
}

void UIScrollViewPanGestureRecognizer::touchBegan(UITouch& touch) {
    UIPanGestureRecognizer::touchBegan(touch);
    mLastPoint = touch.screenLocation();
    mLastTime = touch.timestamp();
    mVelocity = CGPointZero;
    mVelocitySet = false;
    // Moving content stops at touch-down, before the pan has recognised anything, so a plain tap
    // halts a glide too.
    if (auto* scroll = dynamic_cast<UIScrollView*>(view())) {
        scroll->fingerDown();
    }
}

namespace {

// Whether a view around this one has a pan of its own, on, that takes this move.
bool panAround(const UIView& view, CGPoint translation) {
    // Starts at the superview, so the view's own pan is not counted; the first willing pan on the
    // way up settles it.
    for (UIView* up = view.superview(); up; up = up->superview()) {
        for (const auto& r : up->gestureRecognizers()) {
            auto* pan = dynamic_cast<UIPanGestureRecognizer*>(r.get());
            if (pan && pan->isEnabled() && pan->state() != UIGestureRecognizerStateFailed &&
                pan->takesMove(translation)) {
                return true;
            }
        }
    }
    return false;
}

} // namespace

void UIScrollViewPanGestureRecognizer::touchMoved(UITouch& touch) {
    CGPoint p = touch.screenLocation();
    // Only an undecided pan can be given up here; once it has begun it keeps the touch, even if
    // the finger turns.
    if (state() == UIGestureRecognizerStatePossible) {
        // A move mostly along an axis the view cannot scroll is not this view's when a pan further out (a pager
        // around a list) can take it.
        CGPoint start = touch.screenStart();
        CGFloat dx = p.x - start.x, dy = p.y - start.y;
        auto* scroll = dynamic_cast<UIScrollView*>(view());
        // Past the threshold, 30 across and 5 down counts as horizontal; equal distances count as
        // vertical. The early return keeps the base class from seeing the move after the pan has
        // failed.
        if (scroll && std::hypot(dx, dy) >= kThreshold &&
            (std::fabs(dx) > std::fabs(dy) ? !scroll->canScrollHorizontally() : !scroll->canScrollVertically()) &&
            !scroll->takesPanAcross(CGPointMake(dx, dy)) && panAround(*scroll, CGPointMake(dx, dy))) {
            setState(UIGestureRecognizerStateFailed);
            return;
        }
    }
    double dt = touch.timestamp() - mLastTime;
    // Only the latest step counts: 8 points in 0.016 s is 500 points per second. Two events with
    // the same timestamp give zero instead of a division by zero. The last point and time may be
    // overwritten only after this.
    if (!mVelocitySet) {
        mVelocity =
            dt > 0 ? CGPointMake(CGFloat((p.x - mLastPoint.x) / dt), CGFloat((p.y - mLastPoint.y) / dt)) : CGPointZero;
    }
    mLastPoint = p;
    mLastTime = touch.timestamp();
    UIPanGestureRecognizer::touchMoved(touch);
}

void UIScrollViewPanGestureRecognizer::touchEnded(UITouch& touch) {
    // A finger that rested longer than this before lifting has no speed left to give the content.
    constexpr double kStillBeforeLift = 0.1;
    if (!mVelocitySet) {
        CGPoint p = touch.screenLocation();
        // Time since the last move, not since touch-down. A lift at the same point within the
        // limit keeps that move's speed, and so does a lift elsewhere with no time elapsed.
        double dt = touch.timestamp() - mLastTime;
        if (p.x != mLastPoint.x || p.y != mLastPoint.y) {
            // Lifted somewhere else than the last step reached: the way there is the last step.
            mVelocity = dt > 0 ? CGPointMake(CGFloat((p.x - mLastPoint.x) / dt), CGFloat((p.y - mLastPoint.y) / dt))
                               : mVelocity;
        } else if (dt > kStillBeforeLift) {
            mVelocity = CGPointZero;
        }
    }
    // handlePan reads the velocity in the Ended state, so it must be final before the base class
    // runs.
    UIPanGestureRecognizer::touchEnded(touch);
}

// ---- scroll view

UIScrollView::UIScrollView() = default;

UIScrollView::~UIScrollView() {
    if (mTickToken) {
        RunLoop::main()->cancelPerform(mTickToken);
    }
}

bool UIScrollView::initWithFrame(CGRect frame) {
    if (!UIView::initWithFrame(frame)) {
        return false;
    }
    UIRegisterTrackingRunLoopMode();
    setClipsToBounds(true);
    mPan = UIScrollViewPanGestureRecognizer::create();
    // The view owns the pan and the pan owns this handler, so a strong pointer would keep the view
    // alive for ever. The view must already be held by a shared_ptr here, or the weak pointer is
    // empty and pans do nothing.
    std::weak_ptr<Object> weak = weak_from_this();
    mPan->addTarget(weak, [weak](UIGestureRecognizer& g) {
        if (auto self = std::static_pointer_cast<UIScrollView>(weak.lock())) {
            self->handlePan(g);
        }
    });
    addGestureRecognizer(mPan);
    return true;
}

void UIScrollView::setContentSize(CGSize size) {
    mContentSize = size;
}

void UIScrollView::applyOffset(CGPoint offset) {
    if (CGPointEqualToPoint(offset, bounds().origin)) {
        return;
    }
    CGRect b = bounds();
    b.origin = offset;
    setBounds(b);
    setNeedsLayout();
    // Told last, when contentOffset() already returns the new value; the delegate may scroll again
    // from inside this call.
    if (auto d = delegate()) {
        d->scrollViewDidScroll(*this);
    }
}

void UIScrollView::setContentOffset(CGPoint offset) {
    // Ends an animated scroll but not a deceleration, whose next tick sets the offset from its own
    // recorded path.
    if (mAnimating) {
        stopGlide();
    }
    applyOffset(offset);
}

void UIScrollView::setContentOffset(CGPoint offset, bool animated) {
    if (!animated) {
        setContentOffset(offset);
        return;
    }
    if (mDecelerating || mAnimating) {
        stopGlide();
    }
    // Already there: no glide starts, so no didEndScrollingAnimation follows.
    if (CGPointEqualToPoint(offset, contentOffset())) {
        return;
    }
    startGlide(offset, kSnapDuration, false);
}

void UIScrollView::setContentInset(UIEdgeInsets inset) {
    if (inset == mContentInset) {
        return;
    }
    UIViewAnimation::noteChange(*this, "contentInset");
    mContentInset = inset;
    setNeedsLayout();
}

CGPoint UIScrollView::minimumContentOffset() const {
    return CGPointMake(-mContentInset.left, -mContentInset.top);
}

CGPoint UIScrollView::maximumContentOffset() const {
    CGSize b = bounds().size;
    CGPoint lo = minimumContentOffset();
    // Never below the minimum, which std::clamp requires. With a view 480 high and a top inset of
    // 20, content of 300 gives -20 for both limits, a single resting place; content of 1000 with a
    // bottom inset of 50 gives 570.
    return CGPointMake(std::max(lo.x, mContentSize.width + mContentInset.right - b.width),
                       std::max(lo.y, mContentSize.height + mContentInset.bottom - b.height));
}

CGPoint UIScrollView::clampOffset(CGPoint offset) const {
    CGPoint lo = minimumContentOffset();
    CGPoint hi = maximumContentOffset();
    // std::clamp would let a NaN through, so any non-finite coordinate goes to the low edge,
    // positive infinity included.
    if (!std::isfinite(offset.x)) {
        offset.x = lo.x;
    }
    if (!std::isfinite(offset.y)) {
        offset.y = lo.y;
    }
    return CGPointMake(std::clamp(offset.x, lo.x, hi.x), std::clamp(offset.y, lo.y, hi.y));
}

void UIScrollView::scrollRectToVisible(CGRect rect, bool animated) {
    CGRect b = bounds();
    CGPoint offset = b.origin;
    if (rect.origin.y < offset.y) {
        offset.y = rect.origin.y;
    } else if (CGRectGetMaxY(rect) > offset.y + b.size.height) {
        // In a view 400 high at offset 0, a rectangle from 350 to 450 scrolls to 50. One from 350
        // to 850 does not fit, and the smaller value, 350, shows its start.
        offset.y = std::min(rect.origin.y, CGRectGetMaxY(rect) - b.size.height);
    }
    if (rect.origin.x < offset.x) {
        offset.x = rect.origin.x;
    } else if (CGRectGetMaxX(rect) > offset.x + b.size.width) {
        offset.x = std::min(rect.origin.x, CGRectGetMaxX(rect) - b.size.width);
    }
    setContentOffset(clampOffset(offset), animated);
}

void UIScrollView::setScrollEnabled(bool enabled) {
    mScrollEnabled = enabled;
    // The pan is created in initWithFrame, which must have run before this.
    mPan->setEnabled(enabled);
}

bool UIScrollView::canScrollVertically() const {
    // Strictly larger: content that exactly fills the view with its insets does not scroll.
    return mAlwaysBounceVertical ||
           mContentSize.height + mContentInset.top + mContentInset.bottom > bounds().size.height;
}

bool UIScrollView::canScrollHorizontally() const {
    return mAlwaysBounceHorizontal ||
           mContentSize.width + mContentInset.left + mContentInset.right > bounds().size.width;
}

// ---- dragging

void UIScrollView::fingerDown() {
    // Read before stopGlide clears both flags. The answer stays until the next touch-down.
    mCaught = mDecelerating || mAnimating;
    if (mCaught) {
        stopGlide();
    }
}

void UIScrollView::handlePan(UIGestureRecognizer& g) {
    auto keep = shared_from_this(); // a delegate may let this view go
    if (panHandledElsewhere(g)) {
        return;
    }
    switch (g.state()) {
    case UIGestureRecognizerStateBegan:
        // Falls through so that the distance covered before recognition is applied at once:
        // beginDrag zeroes the last translation, while the pan's counts from touch-down.
        beginDrag();
        [[fallthrough]];
    case UIGestureRecognizerStateChanged: {
        if (!mDragging) {
            return;
        }
        CGPoint t = mPan->screenTranslation();
        CGPoint offset = contentOffset();
        if (canScrollHorizontally()) {
            offset.x -= t.x - mLastTranslation.x;
        }
        if (canScrollVertically()) {
            offset.y -= t.y - mLastTranslation.y;
        }
        // Stored for both axes, even one that cannot scroll now, so that an axis that becomes
        // scrollable during the drag does not jump by the distance already covered.
        mLastTranslation = t;
        if (!mBounces) {
            offset = clampOffset(offset);
        }
        applyOffset(offset);
        break;
    }
    case UIGestureRecognizerStateEnded:
        if (mDragging) {
            endDrag(mPan->velocityInView(this));
        }
        break;
    case UIGestureRecognizerStateCancelled:
    case UIGestureRecognizerStateFailed:
        mTracking = false;
        if (mDragging) {
            endDrag(CGPointZero);
        }
        break;
    default:
        break;
    }
}

void UIScrollView::scrollByWheel(CGPoint distance) {
    if (!mScrollEnabled || mDragging) {
        return;
    }
    auto keep = shared_from_this(); // a delegate may let this view go
    beginDrag();
    const CGPoint offset = contentOffset();
    const CGPoint lo = minimumContentOffset();
    const CGPoint hi = maximumContentOffset();
    // Within the content; beyond an edge the content gives a little, as under a finger, and springs back.
    auto along = [this](CGFloat at, CGFloat by, CGFloat low, CGFloat high, bool can) {
        if (!can || by == 0) {
            return at;
        }
        const CGFloat to = at + by;
        const CGFloat give = mBounces ? kWheelStretch : 0;
        // The outer min and max keep content already past the edge from jumping back. With a low
        // edge of 0 and a give of 10, a step of -40 from 5 stops at -10, but from -25 it stays at
        // -25.
        return to < low    ? std::min(at, std::max(to, low - give))
               : to > high ? std::max(at, std::min(to, high + give))
                           : to;
    };
    applyOffset(CGPointMake(along(offset.x, distance.x, lo.x, hi.x, canScrollHorizontally()),
                            along(offset.y, distance.y, lo.y, hi.y, canScrollVertically())));
    endDrag(CGPointZero);
}

void UIScrollView::beginDrag() {
    if (mDecelerating || mAnimating) {
        stopGlide(); // a finger catches the moving content where it is
    }
    mTracking = true;
    mDragging = true;
    mLastTranslation = CGPointZero;
    if (auto d = delegate()) {
        d->scrollViewWillBeginDragging(*this);
    }
}

CGPoint UIScrollView::pageOffset(CGPoint offset, CGPoint velocity) const {
    CGSize page = bounds().size;
    auto snap = [](CGFloat at, CGFloat v, CGFloat size) -> CGFloat {
        if (size <= 0) {
            return at;
        }
        CGFloat p = at / size;
        // With pages of 320, offset 400 is page 1.25: forward goes to 640, backward or at rest to
        // 320. From exactly 320, forward gives 640 and backward 0. The result may lie outside the
        // content; endDrag clamps it.
        CGFloat index = v > 0 ? std::floor(p) + 1 : v < 0 ? std::ceil(p) - 1 : std::round(p);
        return index * size;
    };
    return CGPointMake(snap(offset.x, velocity.x, page.width), snap(offset.y, velocity.y, page.height));
}

void UIScrollView::endDrag(CGPoint fingerVelocity) {
    mTracking = false;
    // The content moves against the finger; the delegate is told points per millisecond.
    auto against = [](CGFloat v, bool can) -> CGFloat { return can && v != 0 ? -v / 1000 : 0; };
    CGPoint velocity = CGPointMake(against(fingerVelocity.x, canScrollHorizontally()),
                                   against(fingerVelocity.y, canScrollVertically()));
    CGPoint offset = contentOffset();
    CGPoint target;
    if (mPagingEnabled) {
        target = pageOffset(offset, velocity);
    } else {
        // The sum of a speed that shrinks by the rate each millisecond. A rate of 0.998 gives 499,
        // so a finger moving at -500 points per second, 0.5 per millisecond for the content,
        // carries it 249.5 points.
        CGFloat travel = mDecelerationRate / (1 - mDecelerationRate); // milliseconds of velocity
        target = CGPointMake(offset.x + velocity.x * travel, offset.y + velocity.y * travel);
    }
    // Kept unclamped for the second clamp below. If the limit is 570 and the projection 700, a
    // delegate that adds 50 of bottom inset in didEndDragging gets a rest of 620, not 570.
    const CGPoint projected = target;
    const CGPoint proposed = clampOffset(projected);
    target = proposed;
    if (auto d = delegate()) {
        d->scrollViewWillEndDraggingWithVelocityTargetContentOffset(*this, velocity, &target);
    }
    bool moving = velocity.x != 0 || velocity.y != 0;
    bool decelerate = moving || !CGPointEqualToPoint(target, offset);
    // Locked again, since the previous call may have released or replaced the delegate.
    if (auto d = delegate()) {
        d->scrollViewDidEndDraggingWillDecelerate(*this, decelerate);
    }
    mDragging = false;
    if (mAnimating || mDecelerating) {
        return; // the delegate started a scroll of its own
    }
    // The rest, with the insets as they are now (the projection again, unless the delegate moved the target).
    CGPoint rest = clampOffset(CGPointEqualToPoint(target, proposed) ? projected : target);
    offset = contentOffset();
    // The rest can still differ from the offset when the delegate changed the insets; the content
    // then goes there at once, without a glide.
    if (!decelerate) {
        applyOffset(rest);
        return;
    }
    double duration = kSnapDuration;
    CGFloat dx = rest.x - offset.x, dy = rest.y - offset.y;
    CGFloat speed = std::hypot(velocity.x, velocity.y) * 1000;
    // The dot product is positive only when the rest lies the way the content is moving; a bounce
    // back keeps the fixed duration. The easing curve starts with slope 3, so 3 x distance / speed
    // makes the glide start at the finger's speed: 200 points at 1000 per second take 0.6 s.
    if (moving && speed > 0 && velocity.x * dx + velocity.y * dy > 0) {
        duration = std::clamp(3.0 * std::hypot(dx, dy) / speed, kTick, kLongestDeceleration);
    }
    mDecelerating = true;
    if (auto d = delegate()) {
        d->scrollViewWillBeginDecelerating(*this);
    }
    // An animated scroll started in willBeginDecelerating clears this flag, and starting the glide
    // here would overwrite it.
    if (mDecelerating) {
        startGlide(rest, duration, true);
    }
}

void UIScrollView::startGlide(CGPoint to, double duration, bool deceleration) {
    mDecelerating = deceleration;
    mAnimating = !deceleration;
    mGlideFrom = contentOffset();
    mGlideTo = to;
    mGlideTicks = ticksFor(duration);
    mGlideTick = 0;
    mGlideStart = Clock::monotonicTime();
    ++mGlideGeneration;
    scheduleTick();
}

void UIScrollView::scheduleTick() {
    // At most one tick is queued at a time; a second would advance the glide twice as often.
    if (mTickToken) {
        RunLoop::main()->cancelPerform(mTickToken);
    }
    std::weak_ptr<Object> weak = weak_from_this();
    mTickToken = RunLoop::main()->performAfterDelay(
        [weak] {
            if (auto self = std::static_pointer_cast<UIScrollView>(weak.lock())) {
                // This perform has already fired, so its token must not be left for scheduleTick
                // or stopGlide to cancel.
                self->mTickToken = 0;
                self->tick();
            }
        },
        kTick, {kRunLoopCommonModes}, this);
}

void UIScrollView::tick() {
    auto keep = shared_from_this();
    // The tick the clock has reached, one further at least: a tick that comes late (a frame that took longer than a
    // tick, on a busy machine) skips the ones it missed, so the glide ends at its time however slowly frames come.
    const double elapsed = Clock::monotonicTime() - mGlideStart;
    // At tick 4 with 0.125 s elapsed the clock has reached 7.5, so the glide jumps to 7. If the
    // clock still says 4, it moves to 5.
    mGlideTick = std::min(mGlideTicks, std::max(mGlideTick + 1, int(std::floor(elapsed / kTick + 1e-6))));
    double f = double(mGlideTick) / mGlideTicks;
    // Cubic ease-out: halfway through the time, 0.875 of the distance is covered. The last tick
    // uses the target itself, so no rounding is left in the resting offset.
    double eased = 1 - std::pow(1 - f, 3);
    CGPoint p = mGlideTick >= mGlideTicks ? mGlideTo
                                          : CGPointMake(CGFloat(mGlideFrom.x + (mGlideTo.x - mGlideFrom.x) * eased),
                                                        CGFloat(mGlideFrom.y + (mGlideTo.y - mGlideFrom.y) * eased));
    bool deceleration = mDecelerating;
    // Flags alone would miss a glide that didScroll stopped and started anew, because one of them
    // would be set again; the changed generation shows it.
    const uint64_t generation = mGlideGeneration;
    applyOffset(p);
    if (generation != mGlideGeneration || (!mDecelerating && !mAnimating)) {
        return; // stopped or restarted from didScroll
    }
    if (mGlideTick < mGlideTicks) {
        scheduleTick();
        return;
    }
    // Cleared before the delegate is told, so it sees the view at rest and can start a new glide
    // without having its flags wiped here.
    mDecelerating = false;
    mAnimating = false;
    if (auto d = delegate()) {
        if (deceleration) {
            d->scrollViewDidEndDecelerating(*this);
        } else {
            d->scrollViewDidEndScrollingAnimation(*this);
        }
    }
}

void UIScrollView::stopGlide() {
    // Tells a tick that is still inside applyOffset that its glide is over. The offset stays where
    // it is and no end call is sent.
    ++mGlideGeneration;
    if (mTickToken) {
        RunLoop::main()->cancelPerform(mTickToken);
        mTickToken = 0;
    }
    mDecelerating = false;
    mAnimating = false;
}

// ---- zoom

void UIScrollView::setZoomScale(CGFloat scale, bool) {
    if (!std::isfinite(scale)) {
        return;
    }
    // A maximum below the minimum is raised to it, since std::clamp needs ordered limits; the
    // minimum then wins.
    scale = std::clamp(scale, mMinimumZoomScale, std::max(mMinimumZoomScale, mMaximumZoomScale));
    auto d = delegate();
    UIView* view = d ? d->viewForZoomingInScrollView(*this) : nullptr;
    if (!view || scale == mZoomScale) {
        return;
    }
    auto keep = shared_from_this();
    CGFloat old = mZoomScale;
    CGSize b = bounds().size;
    CGPoint offset = contentOffset();
    // The visible centre in content space, taken before the scale and content size change.
    CGPoint centre = CGPointMake(offset.x + b.width / 2, offset.y + b.height / 2);
    mZoomScale = scale;
    CGSize unscaled = view->bounds().size;
    view->setTransform(CGAffineTransformMakeScale(scale, scale));
    // The transform leaves the view's own bounds unscaled; a centre at half the scaled size puts
    // its top left corner at the content's origin.
    view->setCenter(CGPointMake(unscaled.width * scale / 2, unscaled.height * scale / 2));
    // Written directly, so a subclass's setContentSize is not called. It must precede clampOffset,
    // which takes its limits from the new size.
    mContentSize = CGSizeMake(unscaled.width * scale, unscaled.height * scale);
    // The centre is in content already scaled by the old value, hence the division. In a view 320
    // wide at offset 100 the centre is 260; going from 1 to 2 moves it to 520 and the offset to
    // 360.
    CGPoint moved = CGPointMake(centre.x * scale / old - b.width / 2, centre.y * scale / old - b.height / 2);
    applyOffset(clampOffset(moved));
    if (auto dd = delegate()) {
        dd->scrollViewDidZoom(*this);
    }
}

void UIScrollView::pinchToScale(CGFloat scale) {
    auto d = delegate();
    UIView* view = d ? d->viewForZoomingInScrollView(*this) : nullptr;
    if (!view) {
        return;
    }
    auto keep = shared_from_this();
    mZooming = true;
    d->scrollViewWillBeginZoomingWithView(*this, view);
    // May change nothing when the clamped scale equals the current one; the begin and end calls
    // are sent all the same, and the end call reports the scale actually in force.
    setZoomScale(scale);
    mZooming = false;
    if (auto dd = delegate()) {
        dd->scrollViewDidEndZoomingWithViewAtScale(*this, view, mZoomScale);
    }
}

} // namespace pf
