/*
 * Keeps a tree of views and each view's geometry, and feeds changes to the animation, layout and
 * drawing passes. Setters store the new value at once, first telling UIViewAnimation which
 * property differs; a change of bounds size also resizes the subviews by their masks and marks
 * layout. Adding, moving and removing views share one pattern: tell the callbacks, change the
 * links, then tell them again. Callbacks may alter the tree, so the code holds strong references,
 * walks copies of the subview list and checks the links again afterwards. Coordinate conversion
 * and hit testing both build on transformToSuperview.
 */
#include "platform/ui/kit/UIView.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/kit/MainThreadCheck.h"
#include "platform/ui/kit/UIGestureRecognizer.h"
#include "platform/ui/kit/UIViewAnimation.h"
#include "platform/ui/kit/UIViewController.h"
#include "platform/ui/kit/UIWindow.h"
#include "platform/ui/kit/ViewPasses.h"

namespace pf {
namespace {

// One axis of autoresizing: the margins and size of a subview share the change of its superview's size, each
// flexible part in proportion to its current length (evenly when they are all zero).
void resizeAxis(CGFloat& origin, CGFloat& length, CGFloat oldSuper, CGFloat newSuper, bool flexLead, bool flexSize,
                bool flexTrail) {
    // Example: the superview grows from 100 to 140 with lead 20, length 50 and trail 30, length
    // and trail flexible. The flexible sum is 80, so the length gains 40 * 50 / 80 = 25 and the
    // trail the other 15, while the lead stays at 20.
    CGFloat delta = newSuper - oldSuper;
    if (delta == 0 || (!flexLead && !flexSize && !flexTrail)) {
        return;
    }
    CGFloat lead = origin;
    // The trailing margin is not stored anywhere, so it is derived from the old superview size. It
    // is negative when the subview sticks out past the far edge.
    CGFloat trail = oldSuper - origin - length;
    CGFloat sum = (flexLead ? lead : 0) + (flexSize ? length : 0) + (flexTrail ? trail : 0);
    int count = int(flexLead) + int(flexSize) + int(flexTrail);
    auto share = [&](bool flex, CGFloat part) -> CGFloat {
        if (!flex) {
            return 0;
        }
        // The even split avoids a division by zero, for instance when a superview laid out at size
        // 0 gets its first real size.
        return sum != 0 ? delta * part / sum : delta / CGFloat(count);
    };
    CGFloat dLead = share(flexLead, lead);
    CGFloat dSize = share(flexSize, length);
    // The trailing share is never written: it is whatever space remains after the new origin and
    // length.
    origin += dLead;
    // A shrinking superview can ask for more than the length has, so it stops at zero rather than
    // turning negative.
    length = std::max<CGFloat>(0, length + dSize);
}

} // namespace

UIView::UIView() = default;

// Cuts every plain pointer that others hold to this view, since recognizers, subviews and the
// layer are shared and may outlive it.
UIView::~UIView() {
    // Active animations are keyed by the view's address, so a stale entry could be taken for one
    // of a later view at the same address. Completions are queued on the run loop, so none of them
    // runs inside this destructor.
    UIViewAnimation::removeAll(*this);
    for (auto& r : mRecognizers) {
        r->attach(nullptr);
    }
    for (auto& sub : mSubviews) {
        sub->mSuperview = nullptr;
    }
    if (mLayer) {
        mLayer->mDelegate = nullptr;
    }
}

bool UIView::initWithFrame(CGRect frame) {
    setFrame(frame);
    return true;
}

// ---- geometry

CGRect UIView::frame() const {
    // Starts from the bounds size centred on the origin, because the transform works about the
    // centre. Example: bounds 100 by 40 with centre (60, 30) give (-50, -20, 100, 40), then the
    // frame (10, 10, 100, 40); the bounds origin plays no part.
    CGRect local =
        CGRectMake(-mBounds.size.width / 2, -mBounds.size.height / 2, mBounds.size.width, mBounds.size.height);
    if (!CGAffineTransformIsIdentity(mTransform)) {
        local = CGRectApplyAffineTransform(local, mTransform);
    }
    return CGRectOffset(local, mCenter.x, mCenter.y);
}

// Turns a frame into centre and bounds size. The bounds origin is kept, so a view whose content is
// shifted stays shifted.
void UIView::setFrame(CGRect frame) {
    UIKitCheckMainThread("UIView setFrame");
    frame = CGRectStandardize(frame);
    CGSize size = frame.size;
    // The frame is measured after the transform and the bounds before it, so the size goes back
    // through the inverse. With a scale of 2, a frame of 100 by 40 gives bounds of 50 by 20.
    if (!CGAffineTransformIsIdentity(mTransform)) {
        size =
            CGRectApplyAffineTransform(CGRectMake(0, 0, size.width, size.height), CGAffineTransformInvert(mTransform))
                .size;
    }
    CGSize old = mBounds.size;
    CGPoint center = CGPointMake(frame.origin.x + frame.size.width / 2, frame.origin.y + frame.size.height / 2);
    // The comparison keeps an unchanged property out of the open animation group; otherwise it
    // would take over a running animation of that property for nothing.
    if (!CGPointEqualToPoint(center, mCenter)) {
        UIViewAnimation::noteChange(*this, "position");
    }
    if (!CGSizeEqualToSize(old, size)) {
        UIViewAnimation::noteChange(*this, "bounds");
    }
    mCenter = center;
    mBounds.size = size;
    // Must follow the assignment above: the subviews are resized against the new mBounds and the
    // old size passed in.
    if (!CGSizeEqualToSize(old, size)) {
        boundsSizeChanged(old);
    }
}

// The centre stays put, so a new size grows or shrinks the view about its middle. A change of
// origin alone is noted for animation but triggers neither autoresizing nor layout.
void UIView::setBounds(CGRect bounds) {
    UIKitCheckMainThread("UIView setBounds");
    CGSize old = mBounds.size;
    if (!CGRectEqualToRect(bounds, mBounds)) {
        UIViewAnimation::noteChange(*this, "bounds");
    }
    mBounds = bounds;
    if (!CGSizeEqualToSize(old, bounds.size)) {
        boundsSizeChanged(old);
    }
}

void UIView::setCenter(CGPoint center) {
    UIKitCheckMainThread("UIView setCenter");
    if (!CGPointEqualToPoint(center, mCenter)) {
        UIViewAnimation::noteChange(*this, "position");
    }
    mCenter = center;
}

// Bounds and centre are untouched, so subviews are not resized and no layout is marked; only the
// derived frame changes.
void UIView::setTransform(CGAffineTransform transform) {
    UIKitCheckMainThread("UIView setTransform");
    if (!CGAffineTransformEqualToTransform(transform, mTransform)) {
        UIViewAnimation::noteChange(*this, "transform");
    }
    mTransform = transform;
}

// Subviews are resized before layout is marked, so layoutSubviews later starts from the
// autoresized frames and has the last word. Content is redrawn on a size change only in the redraw
// mode.
void UIView::boundsSizeChanged(CGSize oldSize) {
    if (mAutoresizesSubviews) {
        resizeSubviewsWithOldSize(oldSize);
    }
    setNeedsLayout();
    if (mContentMode == UIViewContentModeRedraw) {
        setNeedsDisplay();
    }
}

void UIView::resizeSubviewsWithOldSize(CGSize oldSize) {
    // setFrame is virtual and an override may add or remove subviews, so the loop walks a copy
    // that also keeps each one alive.
    auto subviews = mSubviews;
    for (auto& sub : subviews) {
        unsigned m = sub->mAutoresizingMask;
        if (m == UIViewAutoresizingNone) {
            continue;
        }
        CGRect f = sub->frame();
        resizeAxis(f.origin.x, f.size.width, oldSize.width, mBounds.size.width,
                   m & UIViewAutoresizingFlexibleLeftMargin, m & UIViewAutoresizingFlexibleWidth,
                   m & UIViewAutoresizingFlexibleRightMargin);
        resizeAxis(f.origin.y, f.size.height, oldSize.height, mBounds.size.height,
                   m & UIViewAutoresizingFlexibleTopMargin, m & UIViewAutoresizingFlexibleHeight,
                   m & UIViewAutoresizingFlexibleBottomMargin);
        // When this changes the subview's size, the subview resizes its own subviews in turn, so
        // one change runs down the tree.
        sub->setFrame(f);
    }
}

// Moves the bounds centre to the origin, applies the transform there, then moves to mCenter.
// Example: with bounds (0, 50, 100, 100), centre (50, 50) and no transform, the point (10, 60)
// becomes (-40, -40) and then (10, 10), so the bounds origin acts as a scroll offset.
CGAffineTransform UIView::transformToSuperview() const {
    CGPoint bc = CGPointMake(mBounds.origin.x + mBounds.size.width / 2, mBounds.origin.y + mBounds.size.height / 2);
    CGAffineTransform t = CGAffineTransformMakeTranslation(-bc.x, -bc.y);
    t = CGAffineTransformConcat(t, mTransform);
    return CGAffineTransformConcat(t, CGAffineTransformMakeTranslation(mCenter.x, mCenter.y));
}

CGAffineTransform UIView::transformToScreen() const {
    CGAffineTransform t = CGAffineTransformIdentity;
    // Each step is appended after the ones before it, so a point passes through the innermost view
    // first and the root last.
    for (const UIView* v = this; v; v = v->mSuperview) {
        t = CGAffineTransformConcat(t, v->transformToSuperview());
    }
    return t;
}

namespace {

// From a view's space to the target's: the target's window space when the target is nil.
CGAffineTransform conversion(const UIView& from, const UIView* to) {
    // Both sides are taken to the root's outer space and the target's part is then undone, so
    // neither view needs to be an ancestor of the other.
    CGAffineTransform toScreen = from.transformToScreen();
    const UIView* target = to ? to : from.window();
    // With no target given and no window above the view, the result stays in the space outside the
    // topmost view.
    if (!target) {
        return toScreen;
    }
    return CGAffineTransformConcat(toScreen, CGAffineTransformInvert(target->transformToScreen()));
}

CGAffineTransform conversionFrom(const UIView& to, const UIView* from) {
    // Inverts the forward conversion, so a nil source view means the window of the receiving view.
    return CGAffineTransformInvert(conversion(to, from));
}

} // namespace

CGPoint UIView::convertPointToView(CGPoint point, const UIView* view) const {
    return CGPointApplyAffineTransform(point, conversion(*this, view));
}

CGPoint UIView::convertPointFromView(CGPoint point, const UIView* view) const {
    return CGPointApplyAffineTransform(point, conversionFrom(*this, view));
}

CGRect UIView::convertRectToView(CGRect rect, const UIView* view) const {
    return CGRectApplyAffineTransform(rect, conversion(*this, view));
}

CGRect UIView::convertRectFromView(CGRect rect, const UIView* view) const {
    return CGRectApplyAffineTransform(rect, conversionFrom(*this, view));
}

// ---- hierarchy

std::shared_ptr<UIView> UIView::superviewRef() const {
    return mSuperview ? std::static_pointer_cast<UIView>(mSuperview->self()) : nullptr;
}

// Nothing is cached: the answer comes from walking to the root, so it follows the superview links
// as they change. A tree whose root is not a UIWindow gives nullptr.
UIWindow* UIView::window() const {
    const UIView* v = this;
    while (v->mSuperview) {
        v = v->mSuperview;
    }
    return dynamic_cast<UIWindow*>(const_cast<UIView*>(v));
}

int UIView::depth() const {
    int d = 0;
    for (const UIView* v = mSuperview; v; v = v->mSuperview) {
        ++d;
    }
    return d;
}

namespace {
std::vector<UIView::WillMoveToWindowHook>& willMoveToWindowHooks() {
    // A static inside the function is built on first use, so a hook may be added even while other
    // static objects are still being set up.
    static std::vector<UIView::WillMoveToWindowHook> hooks;
    return hooks;
}
} // namespace

void UIView::addWillMoveToWindowHook(WillMoveToWindowHook hook) {
    UIKitCheckMainThread("UIView addWillMoveToWindowHook");
    if (hook) {
        willMoveToWindowHooks().push_back(std::move(hook));
    }
}

// Runs while the old links are still in place, so window() still answers the old window in these
// callbacks. A view is told before its subviews.
void UIView::notifyWillMoveToWindow(UIView* view, UIWindow* window) {
    auto keep = std::static_pointer_cast<UIView>(view->self());
    if (view->isFirstResponder()) {
        view->forceResignFirstResponder(); // a responder leaving its window gives up the focus
    }
    // By index: a hook may add another, which then runs from the next move on.
    auto& hooks = willMoveToWindowHooks();
    for (size_t i = 0, n = hooks.size(); i < n; ++i) {
        // Called through a copy, because a hook that adds another may make the vector reallocate
        // under the running function.
        auto hook = hooks[i];
        hook(*view, window);
    }
    view->willMoveToWindow(window);
    auto subviews = view->mSubviews;
    for (auto& sub : subviews) {
        notifyWillMoveToWindow(sub.get(), window);
    }
}

// Runs after the links have changed, parent before children, so window() already gives the new
// answer.
void UIView::notifyDidMoveToWindow(UIView* view) {
    auto keep = std::static_pointer_cast<UIView>(view->self());
    view->didMoveToWindow();
    // Asked anew after didMoveToWindow, which may itself have moved the view. The branches test
    // mLayer directly because layer() would create one just to clear it.
    if (view->window()) {
        view->setNeedsDisplay();
    } else if (view->mLayer) {
        view->mLayer->removeAllAnimations();
    } else {
        UIViewAnimation::removeAll(*view);
    }
    auto subviews = view->mSubviews;
    for (auto& sub : subviews) {
        notifyDidMoveToWindow(sub.get());
    }
}

// Changes the links only. Callbacks and layout marks are left to insertSubview and
// removeFromSuperview.
void UIView::detachFromSuperview() {
    if (!mSuperview) {
        return;
    }
    auto& list = mSuperview->mSubviews;
    auto it = std::find_if(list.begin(), list.end(), [this](const auto& v) { return v.get() == this; });
    // Cleared before the erase: once the list lets go, this object may be destroyed and its
    // members must not be touched.
    mSuperview = nullptr;
    if (it != list.end()) {
        list.erase(it); // may release this view: callers hold a reference
    }
}

// The single way in for all the add and insert methods. The index counts positions in the list as
// it is before the view is taken out of any old place.
void UIView::insertSubview(const std::shared_ptr<UIView>& view, size_t index) {
    UIKitCheckMainThread("UIView subviews");
    // Adding an ancestor would close a loop in the tree, and the walks up mSuperview would never
    // end. Null, the view itself and its ancestors are ignored silently.
    if (!view || view.get() == this || isDescendantOfView(view.get())) {
        return;
    }
    auto keep = view;
    auto self = std::static_pointer_cast<UIView>(this->self());
    // Already a child, so it is only reordered, with no callbacks and no layout mark. Taking it
    // out shifts later positions down by one: in A, B, C, moving A to index 2 inserts at 1 and
    // gives B, A, C, so A still lands just below C.
    if (view->mSuperview == this) {
        auto it = std::find(mSubviews.begin(), mSubviews.end(), view);
        size_t at = size_t(it - mSubviews.begin());
        mSubviews.erase(it);
        mSubviews.insert(mSubviews.begin() + long(std::min(at < index ? index - 1 : index, mSubviews.size())), view);
        return;
    }
    // Both windows are read before any callback or link change, so the will and did notices are
    // decided by the same comparison.
    UIWindow* oldWindow = view->window();
    UIWindow* newWindow = window();
    view->willMoveToSuperview(this);
    if (oldWindow != newWindow) {
        notifyWillMoveToWindow(view.get(), newWindow);
    }
    // Read only after the callbacks above, which may have given the view another superview or
    // none.
    if (UIView* old = view->mSuperview) {
        auto oldRef = std::static_pointer_cast<UIView>(old->self());
        old->willRemoveSubview(view.get());
        view->detachFromSuperview();
        old->setNeedsLayout();
    }
    if (view->mSuperview) {
        return; // moved elsewhere by a callback
    }
    // The index is clamped here rather than on entry, because the callbacks may have shortened the
    // list in the meantime.
    mSubviews.insert(mSubviews.begin() + long(std::min(index, mSubviews.size())), view);
    // Needed before the did callbacks, since window() finds the new window through this link.
    view->mSuperview = this;
    if (oldWindow != newWindow) {
        notifyDidMoveToWindow(view.get());
    }
    view->didMoveToSuperview();
    didAddSubview(view.get());
    setNeedsLayout();
    view->setNeedsLayout();
}

void UIView::addSubview(const std::shared_ptr<UIView>& view) {
    insertSubview(view, mSubviews.size());
}

void UIView::insertSubviewAtIndex(const std::shared_ptr<UIView>& view, long index) {
    // Negative indexes go to the back; one past the end is cut down to the front by insertSubview.
    insertSubview(view, size_t(std::max(0L, index)));
}

void UIView::insertSubviewBelowSubview(const std::shared_ptr<UIView>& view, const UIView* sibling) {
    auto it = std::find_if(mSubviews.begin(), mSubviews.end(), [&](const auto& v) { return v.get() == sibling; });
    // A later position is nearer the front, so taking the sibling's own index puts the view just
    // beneath it. An unknown sibling puts the view in front of all.
    insertSubview(view, it == mSubviews.end() ? mSubviews.size() : size_t(it - mSubviews.begin()));
}

void UIView::insertSubviewAboveSubview(const std::shared_ptr<UIView>& view, const UIView* sibling) {
    auto it = std::find_if(mSubviews.begin(), mSubviews.end(), [&](const auto& v) { return v.get() == sibling; });
    insertSubview(view, it == mSubviews.end() ? mSubviews.size() : size_t(it - mSubviews.begin()) + 1);
}

// The superview and the view are both told before the link is cut, and the view again afterwards.
// Without a superview it does nothing and calls nobody.
void UIView::removeFromSuperview() {
    UIKitCheckMainThread("UIView removeFromSuperview");
    UIView* old = mSuperview;
    if (!old) {
        return;
    }
    // The superview's list may hold the last reference to this view, and the callbacks may release
    // the superview, so both are kept until the end.
    auto keep = std::static_pointer_cast<UIView>(self());
    auto oldRef = std::static_pointer_cast<UIView>(old->self());
    // Remembered now, because after the detach the view can no longer tell whether it had a
    // window.
    bool hadWindow = window() != nullptr;
    old->willRemoveSubview(this);
    willMoveToSuperview(nullptr);
    if (hadWindow) {
        notifyWillMoveToWindow(this, nullptr);
    }
    if (mSuperview != old) {
        return; // a callback moved it
    }
    detachFromSuperview();
    if (hadWindow) {
        notifyDidMoveToWindow(this);
    }
    didMoveToSuperview();
    old->setNeedsLayout();
}

void UIView::bringSubviewToFront(const UIView* view) {
    auto it = std::find_if(mSubviews.begin(), mSubviews.end(), [&](const auto& v) { return v.get() == view; });
    if (it != mSubviews.end()) {
        // Holds the view while it is in neither place in the list. Reordering sends no callbacks
        // and marks no layout.
        auto keep = *it;
        mSubviews.erase(it);
        mSubviews.push_back(keep);
    }
}

void UIView::sendSubviewToBack(const UIView* view) {
    auto it = std::find_if(mSubviews.begin(), mSubviews.end(), [&](const auto& v) { return v.get() == view; });
    if (it != mSubviews.end()) {
        auto keep = *it;
        mSubviews.erase(it);
        mSubviews.insert(mSubviews.begin(), keep);
    }
}

void UIView::exchangeSubviewAtIndex(long index1, long index2) {
    long n = long(mSubviews.size());
    // The whole call is ignored when either index is out of range.
    if (index1 >= 0 && index2 >= 0 && index1 < n && index2 < n) {
        std::swap(mSubviews[size_t(index1)], mSubviews[size_t(index2)]);
    }
}

// A view counts as its own descendant, and nullptr gives false. insertSubview relies on the first
// to refuse adding a view to itself.
bool UIView::isDescendantOfView(const UIView* view) const {
    for (const UIView* v = this; v; v = v->mSuperview) {
        if (v == view) {
            return true;
        }
    }
    return false;
}

UIView* UIView::viewWithTag(long tag) {
    // Tags start at 0, so a search for 0 usually answers the view it was called on.
    if (mTag == tag) {
        return this;
    }
    for (auto& sub : mSubviews) {
        if (UIView* found = sub->viewWithTag(tag)) {
            return found;
        }
    }
    return nullptr;
}

// ---- passes

void UIView::drawRect(CGRect) {
    // Records that this base version ran; an override that does not chain here leaves the flag
    // alone.
    mDrewNothing = true;
}

void UIView::setNeedsLayout() {
    UIKitCheckMainThread("UIView setNeedsLayout");
    // The flag makes repeated calls cheap: only the first one registers the view with the pass.
    if (!mNeedsLayout) {
        mNeedsLayout = true;
        ViewPasses::markLayout(*this);
    }
}

void UIView::layoutIfNeeded() {
    // From the topmost dirty ancestor down.
    UIView* top = this;
    // Goes on to the root instead of stopping at the first dirty ancestor, since a layout higher
    // up can still change the frames below. The walk then covers everything under the chosen view,
    // siblings included.
    for (UIView* v = mSuperview; v; v = v->mSuperview) {
        if (v->mNeedsLayout) {
            top = v;
        }
    }
    auto keep = std::static_pointer_cast<UIView>(top->self());
    std::vector<std::shared_ptr<UIView>> stack{keep};
    while (!stack.empty()) {
        auto v = stack.back();
        stack.pop_back();
        ViewPasses::layoutView(*v);
        // The children are read after their parent's layout, so subviews added by it are visited
        // too. Pushing them in reverse makes the first subview come off the stack first.
        for (auto it = v->mSubviews.rbegin(); it != v->mSubviews.rend(); ++it) {
            stack.push_back(*it);
        }
    }
}

void UIView::setNeedsDisplay() {
    UIKitCheckMainThread("UIView setNeedsDisplay");
    if (!mNeedsDisplay) {
        mNeedsDisplay = true;
        ViewPasses::markDisplay(*this);
    }
}

// The rectangle is not used: the whole view is marked.
void UIView::setNeedsDisplayInRect(CGRect) {
    setNeedsDisplay();
}

// The base answers the current size, so sizeToFit has an effect only where a subclass measures its
// content.
CGSize UIView::sizeThatFits(CGSize) const {
    return mBounds.size;
}

void UIView::sizeToFit() {
    CGSize size = sizeThatFits(mBounds.size);
    CGRect f = frame();
    // The frame's origin is kept, so the view grows or shrinks at its right and bottom edges and
    // the centre moves.
    f.size = size;
    setFrame(f);
}

// ---- looks

void UIView::setHidden(bool hidden) {
    UIKitCheckMainThread("UIView setHidden");
    // No change is noted for animation, so hiding takes effect at once even inside an animation
    // block.
    mHidden = hidden;
}

void UIView::setAlpha(CGFloat alpha) {
    UIKitCheckMainThread("UIView setAlpha");
    // Clamped before the comparison, so setting 1.5 on an opaque view counts as no change.
    alpha = std::clamp<CGFloat>(alpha, 0, 1);
    if (alpha != mAlpha) {
        UIViewAnimation::noteChange(*this, "opacity");
    }
    mAlpha = alpha;
}

void UIView::setBackgroundColor(std::optional<UIColor> color) {
    UIKitCheckMainThread("UIView setBackgroundColor");
    if (color != mBackgroundColor) {
        UIViewAnimation::noteChange(*this, "backgroundColor");
    }
    mBackgroundColor = color;
}

bool UIView::receivesTouches() const {
    return !mHidden && mAlpha >= 0.01f && mUserInteractionEnabled;
}

UIView* UIView::hitTest(CGPoint point, const UIEvent* event) {
    // The view's own test comes first, so a subview lying outside these bounds gets no touch here,
    // whether or not the view clips.
    if (!receivesTouches() || UIViewAnimation::ignoresTouches(*this) || !pointInside(point, event)) {
        return nullptr;
    }
    auto subviews = mSubviews;
    // The last subview is in front, so the list is walked backwards and the first hit wins.
    for (auto it = subviews.rbegin(); it != subviews.rend(); ++it) {
        // Brings the point into the subview's bounds space. For a plain subview with frame (10,
        // 20, 50, 50), the point (15, 25) becomes (5, 5).
        CGPoint p = CGPointApplyAffineTransform(point, CGAffineTransformInvert((*it)->transformToSuperview()));
        if (UIView* hit = (*it)->hitTest(p, event)) {
            return hit;
        }
    }
    return this;
}

bool UIView::pointInside(CGPoint point, const UIEvent*) const {
    return CGRectContainsPoint(mBounds, point);
}

// ---- animations

void UIView::animateWithDuration(double duration, const std::function<void()>& animations,
                                 std::function<void(bool)> completion) {
    // With no options set, touches on the animated views are ignored until the animation
    // completes.
    UIViewAnimation::animate(duration, 0, 0, animations, std::move(completion));
}

void UIView::animateWithDuration(double duration, double delay, unsigned options,
                                 const std::function<void()>& animations, std::function<void(bool)> completion) {
    UIViewAnimation::animate(duration, delay, options, animations, std::move(completion));
}

void UIView::beginAnimations(const std::string& animationID, Id context) {
    UIViewAnimation::beginAnimations(animationID, std::move(context));
}

void UIView::commitAnimations() {
    UIViewAnimation::commitAnimations();
}

// ---- gesture recognizers

void UIView::addGestureRecognizer(const std::shared_ptr<UIGestureRecognizer>& recognizer) {
    if (!recognizer || recognizer->view() == this) {
        return;
    }
    // A recognizer belongs to one view at a time, so it leaves the old view's list before it joins
    // this one.
    if (UIView* old = recognizer->view()) {
        old->removeGestureRecognizer(recognizer.get());
    }
    recognizer->attach(this);
    mRecognizers.push_back(recognizer);
}

void UIView::removeGestureRecognizer(const UIGestureRecognizer* recognizer) {
    auto it =
        std::find_if(mRecognizers.begin(), mRecognizers.end(), [&](const auto& r) { return r.get() == recognizer; });
    if (it != mRecognizers.end()) {
        (*it)->attach(nullptr);
        mRecognizers.erase(it);
    }
}

// ---- layer

std::shared_ptr<CALayer> UIView::makeLayer() const {
    return CALayer::layer();
}

CALayer* UIView::layer() const {
    return layerRef().get();
}

// Made on first use rather than in the constructor, so that an overriding makeLayer is reached. It
// is const because asking for the layer does not count as changing the view; hence the mutable
// mLayer.
std::shared_ptr<CALayer> UIView::layerRef() const {
    if (!mLayer) {
        mLayer = makeLayer();
        if (!mLayer) {
            mLayer = CALayer::layer();
        }
        // A back pointer that owns nothing; the destructor clears it, because callers may hold the
        // layer longer than the view lives.
        mLayer->mDelegate = const_cast<UIView*>(this);
    }
    return mLayer;
}

// A view owned by a controller passes events to it before the superview; a root view without one
// ends the chain here.
UIResponder* UIView::nextResponder() const {
    if (mViewController) {
        return mViewController;
    }
    return mSuperview;
}

std::string UIView::description() const {
    std::string text = std::string("<") + className() + "; frame = " + NSStringFromCGRect(frame());
    if (mHidden) {
        text += "; hidden = YES";
    }
    // Only values that differ from the defaults are listed, such as "; alpha = 0.500000" for a
    // half transparent view.
    if (mAlpha != 1) {
        text += "; alpha = " + std::to_string(mAlpha);
    }
    return text + ">";
}

} // namespace pf
