#pragma once

#include <cstdint>
#include <memory>

#include "platform/ui/kit/UIGestureRecognizer.h"
#include "platform/ui/kit/UIView.h"

namespace pf {

class UIScrollView;

// The run-loop mode a drag and its deceleration run the main loop in. It is one of the main loop's common modes, so
// items added in the common modes (animation timers, the scroll view's own ticks) run during a drag while items
// added in the default mode (most timers, connections) wait for it to end.
inline constexpr const char UITrackingRunLoopMode[] = "UITrackingRunLoopMode";
// Adds the tracking mode to the main run loop's common modes (idempotent).
void UIRegisterTrackingRunLoopMode();

inline constexpr CGFloat UIScrollViewDecelerationRateNormal = 0.998f;
inline constexpr CGFloat UIScrollViewDecelerationRateFast = 0.99f;

// Every call is optional.
class UIScrollViewDelegate {
public:
    virtual ~UIScrollViewDelegate() = default;
    virtual void scrollViewDidScroll(UIScrollView&) {}
    virtual void scrollViewWillBeginDragging(UIScrollView&) {}
    // The velocity is the content's, in points per millisecond; the target is where the content will come to rest
    // (the delegate may move it).
    virtual void scrollViewWillEndDraggingWithVelocityTargetContentOffset(UIScrollView&, CGPoint velocity,
                                                                          CGPoint* targetContentOffset) {
        (void)velocity;
        (void)targetContentOffset;
    }
    virtual void scrollViewDidEndDraggingWillDecelerate(UIScrollView&, bool decelerate) { (void)decelerate; }
    virtual void scrollViewWillBeginDecelerating(UIScrollView&) {}
    virtual void scrollViewDidEndDecelerating(UIScrollView&) {}
    virtual void scrollViewDidEndScrollingAnimation(UIScrollView&) {}
    virtual UIView* viewForZoomingInScrollView(UIScrollView&) { return nullptr; }
    virtual void scrollViewWillBeginZoomingWithView(UIScrollView&, UIView* view) { (void)view; }
    virtual void scrollViewDidZoom(UIScrollView&) {}
    virtual void scrollViewDidEndZoomingWithViewAtScale(UIScrollView&, UIView* view, CGFloat scale) {
        (void)view;
        (void)scale;
    }
};

// The scroll view's own pan. Its velocity is measured from the last finger step, unless a driver set the release
// velocity explicitly (setReleaseVelocity), which then holds until the next touch.
class UIScrollViewPanGestureRecognizer : public UIPanGestureRecognizer {
public:
    static std::shared_ptr<UIScrollViewPanGestureRecognizer> create(Action action = {});
    // Points per second, in screen space: the finger's last step; none once it was held still before lifting.
    CGPoint velocityInView(const UIView* view) const;
    void setReleaseVelocity(CGPoint velocity);
    // Translation of the finger since touch-down, in screen space (the scroll view's own space moves with it).
    CGPoint screenTranslation() const;
    // Where the finger came down, in screen space.
    CGPoint screenStart() const;
    void touchBegan(UITouch& touch) override;
    void touchMoved(UITouch& touch) override;
    void touchEnded(UITouch& touch) override;
    const char* className() const override { return "UIScrollViewPanGestureRecognizer"; }

private:
    CGPoint mLastPoint;
    double mLastTime = 0;
    CGPoint mVelocity;
    bool mVelocitySet = false;
};

// A view whose bounds origin is the content offset. didScroll is sent synchronously, and only when the offset
// changes. A drag by the own pan moves the content by each finger step exactly (no rubber band; beyond the edges
// only when the view bounces; along an axis only when the content is larger than the view there, or it always
// bounces along it), so an offset set during a drag holds. isTracking holds while the finger drags. A drag runs, in
// this order: willBeginDragging; didScroll per step; willEndDraggingWithVelocity (with the projected rest, which the
// delegate may move); didEndDragging(decelerate), during which isDragging still holds; isDragging ends; only then the
// rest offset is computed from the target with the insets of that moment, so an inset set in didEndDragging changes
// it. decelerate is true when there is a velocity or the rest differs from the offset.
//
// The projected rest is the offset plus velocity (points per millisecond) x rate / (1 - rate) (the deceleration rate,
// 0.998 normally), or with paging the next page in the velocity's direction (the nearest page without one), kept
// within the content. Decelerating: willBeginDecelerating, didScroll at each 1/60 s tick, easing out, then
// didEndDecelerating; it lasts 3 x distance / speed (whole ticks, at most 3 s), or 0.3 s for a bounce back or a page
// snap. Ticks run as delayed performs in the common modes; a tick that comes late (after a slow frame) takes the
// step its time has reached, so a glide ends at its time however slowly frames come. A finger coming down on moving
// content stops it where it is (without didEndDecelerating). The content inset is set at once (inside an animation
// block it counts as a change, so the animation's completion waits for its duration).
class UIScrollView : public UIView {
public:
    UIScrollView();
    ~UIScrollView() override;
    bool initWithFrame(CGRect frame) override;

    // ---- content
    CGSize contentSize() const { return mContentSize; }
    virtual void setContentSize(CGSize size);
    CGPoint contentOffset() const { return bounds().origin; }
    void setContentOffset(CGPoint offset);
    // Animated: eased over 0.3 s in 1/60 s ticks, didScroll at each, then didEndScrollingAnimation.
    void setContentOffset(CGPoint offset, bool animated);
    UIEdgeInsets contentInset() const { return mContentInset; }
    // Virtual, so a subclass that keeps its own insets holds them whoever sets them.
    virtual void setContentInset(UIEdgeInsets inset);
    UIEdgeInsets scrollIndicatorInsets() const { return mScrollIndicatorInsets; }
    void setScrollIndicatorInsets(UIEdgeInsets insets) { mScrollIndicatorInsets = insets; }
    // The pointer's wheel: the content moves by the distance as a short drag that ends at rest would move it
    // (willBeginDragging, isDragging and isTracking during it, didScroll, willEndDragging with no velocity,
    // didEndDragging; a paging view then settles on its nearest page). It stays within the content, but at an edge
    // the content of a view that bounces gives up to 10 points past it and springs back (willBeginDecelerating, the
    // glide, didEndDecelerating), as a finger pulling there would. A moving content stops where it is first, as
    // under a finger. A disabled scroll view, or one being dragged, does not move.
    void scrollByWheel(CGPoint distance);
    // Scrolls the least amount that shows the rectangle (in content space).
    void scrollRectToVisible(CGRect rect, bool animated);
    // Lowest and highest offsets at rest with the current size, bounds and insets.
    CGPoint minimumContentOffset() const;
    CGPoint maximumContentOffset() const;

    // ---- behaviour flags
    bool isScrollEnabled() const { return mScrollEnabled; }
    void setScrollEnabled(bool enabled);
    bool isPagingEnabled() const { return mPagingEnabled; }
    void setPagingEnabled(bool enabled) { mPagingEnabled = enabled; }
    bool bounces() const { return mBounces; }
    void setBounces(bool bounces) { mBounces = bounces; }
    bool alwaysBounceVertical() const { return mAlwaysBounceVertical; }
    void setAlwaysBounceVertical(bool on) { mAlwaysBounceVertical = on; }
    bool alwaysBounceHorizontal() const { return mAlwaysBounceHorizontal; }
    void setAlwaysBounceHorizontal(bool on) { mAlwaysBounceHorizontal = on; }
    bool bouncesZoom() const { return mBouncesZoom; }
    void setBouncesZoom(bool on) { mBouncesZoom = on; }
    bool isDirectionalLockEnabled() const { return mDirectionalLock; }
    void setDirectionalLockEnabled(bool on) { mDirectionalLock = on; }
    bool scrollsToTop() const { return mScrollsToTop; }
    void setScrollsToTop(bool on) { mScrollsToTop = on; }
    bool showsHorizontalScrollIndicator() const { return mShowsHorizontal; }
    void setShowsHorizontalScrollIndicator(bool on) { mShowsHorizontal = on; }
    bool showsVerticalScrollIndicator() const { return mShowsVertical; }
    void setShowsVerticalScrollIndicator(bool on) { mShowsVertical = on; }
    CGFloat decelerationRate() const { return mDecelerationRate; }
    void setDecelerationRate(CGFloat rate) { mDecelerationRate = rate; }
    bool delaysContentTouches() const { return mDelaysContentTouches; }
    void setDelaysContentTouches(bool on) { mDelaysContentTouches = on; }
    bool canCancelContentTouches() const { return mCanCancelContentTouches; }
    void setCanCancelContentTouches(bool on) { mCanCancelContentTouches = on; }
    void flashScrollIndicators() {}

    // ---- state
    bool isTracking() const { return mTracking; }
    bool isDragging() const { return mDragging; }
    bool isDecelerating() const { return mDecelerating; }
    // A programmatic animated scroll is running.
    bool isScrollAnimating() const { return mAnimating; }
    bool isZooming() const { return mZooming; }
    bool isZoomBouncing() const { return false; }
    // Whether the finger now down came down on moving content (a deceleration or animated scroll) and stopped it:
    // such a touch selects nothing beneath it.
    bool caughtMovingContent() const { return mCaught; }

    // ---- zoom
    CGFloat minimumZoomScale() const { return mMinimumZoomScale; }
    void setMinimumZoomScale(CGFloat scale) { mMinimumZoomScale = scale; }
    CGFloat maximumZoomScale() const { return mMaximumZoomScale; }
    void setMaximumZoomScale(CGFloat scale) { mMaximumZoomScale = scale; }
    CGFloat zoomScale() const { return mZoomScale; }
    // Clamped to the limits; scales the delegate's view for zooming (which then fills the content from the
    // origin) and keeps the visible centre; didZoom when it changed. Nothing without a view for zooming.
    void setZoomScale(CGFloat scale, bool animated = false);
    // A pinch that ends at `scale`: willBeginZooming, the scale (within the limits), didZoom, didEndZooming.
    void pinchToScale(CGFloat scale);

    // ---- delegate (weak)
    std::shared_ptr<UIScrollViewDelegate> delegate() const { return mDelegate.lock(); }
    void setDelegate(const std::shared_ptr<UIScrollViewDelegate>& delegate) { mDelegate = delegate; }

    UIScrollViewPanGestureRecognizer* panGestureRecognizer() const { return mPan.get(); }

    const char* className() const override { return "UIScrollView"; }

protected:
    // Whether the content may move along each axis under a finger.
    virtual bool canScrollVertically() const;
    virtual bool canScrollHorizontally() const;
    // Whether a finger's move mostly along an axis the view cannot scroll is still the view's own (a subclass that
    // takes such pans for something else); otherwise the view's pan fails and leaves the move to views around it.
    virtual bool takesPanAcross(CGPoint translation) {
        (void)translation;
        return false;
    }
    // Lets a subclass take a pan for something else than scrolling (each state of it); true: not a scroll.
    virtual bool panHandledElsewhere(UIGestureRecognizer& pan) {
        (void)pan;
        return false;
    }

private:
    friend class UIScrollViewPanGestureRecognizer;
    void fingerDown();
    void handlePan(UIGestureRecognizer& pan);
    void beginDrag();
    void endDrag(CGPoint fingerVelocity);
    CGPoint clampOffset(CGPoint offset) const;
    CGPoint pageOffset(CGPoint offset, CGPoint velocity) const;
    void startGlide(CGPoint to, double duration, bool deceleration);
    void scheduleTick();
    void tick();
    void stopGlide();
    void applyOffset(CGPoint offset);

    CGSize mContentSize;
    UIEdgeInsets mContentInset;
    UIEdgeInsets mScrollIndicatorInsets;
    bool mScrollEnabled = true;
    bool mPagingEnabled = false;
    bool mBounces = true;
    bool mAlwaysBounceVertical = false;
    bool mAlwaysBounceHorizontal = false;
    bool mBouncesZoom = true;
    bool mDirectionalLock = false;
    bool mScrollsToTop = true;
    bool mShowsHorizontal = true;
    bool mShowsVertical = true;
    bool mDelaysContentTouches = true;
    bool mCanCancelContentTouches = true;
    CGFloat mDecelerationRate = UIScrollViewDecelerationRateNormal;

    bool mTracking = false;
    bool mDragging = false;
    bool mDecelerating = false;
    bool mAnimating = false;
    bool mZooming = false;
    bool mCaught = false;
    CGPoint mLastTranslation; // the finger's, at the previous drag step

    // the running glide (deceleration or animated scroll)
    CGPoint mGlideFrom, mGlideTo;
    int mGlideTicks = 0;
    int mGlideTick = 0;
    double mGlideStart = 0; // the clock's monotonic time when the glide began
    uint64_t mTickToken = 0;
    uint64_t mGlideGeneration = 0; // glides started or stopped so far

    CGFloat mMinimumZoomScale = 1;
    CGFloat mMaximumZoomScale = 1;
    CGFloat mZoomScale = 1;

    std::weak_ptr<UIScrollViewDelegate> mDelegate;
    std::shared_ptr<UIScrollViewPanGestureRecognizer> mPan;
};

} // namespace pf
