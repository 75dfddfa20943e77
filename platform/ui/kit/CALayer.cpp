/*
 * Keeps the state of a layer and runs its keyed animations on the main run loop. Most setters go
 * one of two ways: with a delegate view they forward to it, otherwise they compare with the stored
 * value, hand the old one to implicitChange and store the new one. addAnimation copies an
 * animation, joins it to the open transactions and schedules its start and end. It finishes
 * through animationEnded or stopRemoved, which both lower the running count and leave the joined
 * transactions. Property setters, sublayer edits and animation changes belong to the main thread.
 */
#include "platform/ui/kit/CALayer.h"

#include <algorithm>
#include <cmath>

#include "platform/base/RunLoop.h"
#include "platform/ui/graphics/UIGraphics.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/MainThreadCheck.h"
#include "platform/ui/kit/Renderer.h"
#include "platform/ui/kit/UIView.h"
#include "platform/ui/kit/UIViewAnimation.h"
#include "platform/ui/kit/ViewPasses.h"

namespace pf {
namespace {
// Raised by addAnimation and lowered once per animation, by stopRemoved or animationEnded; the
// stopped flag keeps a second path from lowering it again.
size_t gRunning = 0;
} // namespace

size_t CALayer::runningAnimationCount() {
    return gRunning;
}

// An animation taken off its layer before its end: its delegate hears NO on the next pass.
void CALayer::stopRemoved(const std::shared_ptr<CAAnimation>& a) {
    // An animation that ended but stayed on the layer (not removed on completion) has already told
    // its delegate YES and left its transactions, so taking it off later must do neither again.
    if (a->hasStopped()) {
        return;
    }
    // Covers the delayed start and the end. An immediate start has no token here; if it is still
    // queued, animationStarted sees mStopped and ignores it.
    for (auto token : a->mTimers) {
        RunLoop::main()->cancelPerform(token);
    }
    a->mTimers.clear();
    a->mStopped = true;
    --gRunning;
    // Posted, so the delegate does not run in the middle of the caller's change to the layer. The
    // block holds the animation, whose last owner may have been the erased entry, and leaves the
    // transactions only after the delegate has heard.
    RunLoop::main()->perform([a] {
        if (auto d = a->delegate()) {
            d->animationDidStop(a.get(), false);
        }
        CATransaction::leave(a->mTransactions);
    });
}

std::shared_ptr<CALayer> CALayer::layer() {
    // std::make_shared cannot reach the protected constructor, hence the plain new.
    return std::shared_ptr<CALayer>(new CALayer());
}

CALayer::~CALayer() {
    // Animations still running are stopped as if removed, so the count falls and their delegates
    // hear NO. stopRemoved keeps no reference to the layer, which is gone when the posted block
    // runs.
    for (auto& k : mAnimations) {
        stopRemoved(k.animation);
    }
    // Others may still own a sublayer, and its raw back pointer must not outlive this layer.
    for (auto& sub : mSublayers) {
        sub->mSuperlayer = nullptr;
    }
}

// ---- geometry

CGPoint CALayer::position() const {
    return mDelegate ? mDelegate->center() : mPosition;
}

void CALayer::setPosition(CGPoint position) {
    UIKitCheckMainThread("CALayer position");
    if (mDelegate) {
        mDelegate->setCenter(position);
        return;
    }
    // Comes before the store, since the old value becomes the start of the implicit animation.
    // Setting an equal value makes none.
    if (!CGPointEqualToPoint(position, mPosition)) {
        implicitChange("position", mPosition);
    }
    mPosition = position;
}

CGRect CALayer::bounds() const {
    return mDelegate ? mDelegate->bounds() : mBounds;
}

void CALayer::setBounds(CGRect bounds) {
    UIKitCheckMainThread("CALayer bounds");
    if (mDelegate) {
        mDelegate->setBounds(bounds);
        return;
    }
    if (!CGRectEqualToRect(bounds, mBounds)) {
        implicitChange("bounds", mBounds);
    }
    mBounds = bounds;
}

CGRect CALayer::frame() const {
    if (mDelegate) {
        return mDelegate->frame();
    }
    // Lays the box out around the anchor, transforms it there, then moves it to the position.
    // Bounds of 100 x 40 with anchor (0.5, 0.5) give (-50, -20, 100, 40), and position (200, 100)
    // makes the frame (150, 80, 100, 40). The bounds origin plays no part.
    CGSize s = mBounds.size;
    CGRect local = CGRectMake(-s.width * mAnchorPoint.x, -s.height * mAnchorPoint.y, s.width, s.height);
    CGAffineTransform t = CATransform3DGetAffineTransform(mTransform);
    if (!CGAffineTransformIsIdentity(t)) {
        local = CGRectApplyAffineTransform(local, t);
    }
    return CGRectOffset(local, mPosition.x, mPosition.y);
}

void CALayer::setFrame(CGRect frame) {
    UIKitCheckMainThread("CALayer frame");
    if (mDelegate) {
        mDelegate->setFrame(frame);
        return;
    }
    frame = CGRectStandardize(frame);
    CGSize size = frame.size;
    // Undoes the transform on the size: under a scale of 2, a frame 200 wide stores bounds 100
    // wide. Under a rotation the size is that of an enclosing box, so frame() need not give back
    // the rectangle that was set.
    CGAffineTransform t = CATransform3DGetAffineTransform(mTransform);
    if (!CGAffineTransformIsIdentity(t)) {
        size = CGRectApplyAffineTransform(CGRectMake(0, 0, size.width, size.height), CGAffineTransformInvert(t)).size;
    }
    // The bounds origin is kept, and the position lands at the anchor's share of the frame: x 10,
    // width 80 and anchor 0.5 give 50. Going through the setters lets each changed property make
    // its own implicit animation.
    setBounds(CGRectMake(mBounds.origin.x, mBounds.origin.y, size.width, size.height));
    setPosition(CGPointMake(frame.origin.x + frame.size.width * mAnchorPoint.x,
                            frame.origin.y + frame.size.height * mAnchorPoint.y));
}

CATransform3D CALayer::transform() const {
    return mDelegate ? CATransform3DMakeAffineTransform(mDelegate->transform()) : mTransform;
}

void CALayer::setTransform(const CATransform3D& transform) {
    UIKitCheckMainThread("CALayer transform");
    if (mDelegate) {
        // The view takes a 2D transform, so only the affine part of a 3D one gets through, and
        // transform() reads back no more than that.
        mDelegate->setTransform(CATransform3DGetAffineTransform(transform));
        return;
    }
    if (!(transform == mTransform)) {
        implicitChange("transform", mTransform);
    }
    mTransform = transform;
}

bool CALayer::isHidden() const {
    return mDelegate ? mDelegate->isHidden() : mHidden;
}

void CALayer::setHidden(bool hidden) {
    UIKitCheckMainThread("CALayer hidden");
    if (mDelegate) {
        mDelegate->setHidden(hidden);
        return;
    }
    if (hidden != mHidden) {
        implicitChange("hidden", double(mHidden));
    }
    mHidden = hidden;
}

std::optional<UIColor> CALayer::backgroundColor() const {
    return mDelegate ? mDelegate->backgroundColor() : mBackgroundColor;
}

void CALayer::setBackgroundColor(std::optional<UIColor> color) {
    UIKitCheckMainThread("CALayer backgroundColor");
    if (mDelegate) {
        mDelegate->setBackgroundColor(std::move(color));
        return;
    }
    if (color != mBackgroundColor) {
        // A layer without a colour passes an empty value as the start of the animation.
        implicitChange("backgroundColor", mBackgroundColor ? CAValue(*mBackgroundColor) : CAValue());
    }
    mBackgroundColor = std::move(color);
}

void CALayer::setContents(std::shared_ptr<const UIImage> contents) {
    UIKitCheckMainThread("CALayer contents");
    // Compares pointers, not pixels: another image object with the same picture counts as a
    // change. The old image is not handed on as a start value.
    if (contents != mContents) {
        implicitChange("contents", CAValue());
    }
    mContents = std::move(contents);
}

void CALayer::setCornerRadius(CGFloat radius) {
    UIKitCheckMainThread("CALayer cornerRadius");
    // Raised to 0 before the comparison, so setting -5 on a layer whose radius is 0 is no change.
    radius = radius < 0 ? 0 : radius;
    if (radius != mCornerRadius) {
        implicitChange("cornerRadius", double(mCornerRadius));
    }
    mCornerRadius = radius;
}

CGFloat CALayer::opacity() const {
    return mDelegate ? mDelegate->alpha() : mOpacityWithoutView;
}

void CALayer::setOpacity(CGFloat opacity) {
    UIKitCheckMainThread("CALayer opacity");
    if (mDelegate) {
        mDelegate->setAlpha(opacity);
        return;
    }
    // Limits the standalone value only; a view receives the number as given.
    opacity = std::clamp<CGFloat>(opacity, 0, 1);
    if (opacity != mOpacityWithoutView) {
        implicitChange("opacity", double(mOpacityWithoutView));
    }
    mOpacityWithoutView = opacity;
}

// Does nothing for a view's layer, for a layer outside a tree, or while the transaction disables
// actions. Otherwise the property name serves as the key, so a second change of the same property
// replaces the animation left by the first.
void CALayer::implicitChange(const char* key, CAValue old) {
    if (mDelegate || !mSuperlayer || CATransaction::disableActions()) {
        return;
    }
    auto a = CABasicAnimation::animationWithKeyPath(key);
    a->setFromValue(std::move(old));
    addAnimation(a, key);
}

// ---- sublayers

void CALayer::insertSublayerAtIndex(const std::shared_ptr<CALayer>& layer, size_t index) {
    UIKitCheckMainThread("CALayer sublayers");
    // Null, the layer itself and a view's layer are refused silently, leaving the tree as it was.
    if (!layer || layer.get() == this || layer->mDelegate) {
        return;
    }
    for (const CALayer* l = this; l; l = l->mSuperlayer) {
        if (l == layer.get()) {
            return; // would make a cycle
        }
    }
    // The argument may refer to an element of the old superlayer's own list, which
    // removeFromSuperlayer erases; the copy keeps both the pointer and the layer valid.
    auto keep = layer;
    keep->removeFromSuperlayer();
    // The index is limited after the removal, which shortens the list when the layer already sits
    // here. Moving A to 3 in [A, B, C] leaves [B, C], 3 becomes 2, and A goes last; addSublayer
    // relies on this.
    mSublayers.insert(mSublayers.begin() + long(std::min(index, mSublayers.size())), keep);
    keep->mSuperlayer = this;
    if (mDelegate) {
        mDelegate->setNeedsDisplay();
    }
}

void CALayer::addSublayer(const std::shared_ptr<CALayer>& layer) {
    insertSublayerAtIndex(layer, mSublayers.size());
}

void CALayer::removeFromSuperlayer() {
    UIKitCheckMainThread("CALayer sublayers");
    CALayer* super = mSuperlayer;
    if (!super) {
        return;
    }
    // The superlayer's list may hold the last reference, and erasing it would destroy this layer
    // while the method still runs.
    auto keep = std::static_pointer_cast<CALayer>(self());
    mSuperlayer = nullptr;
    std::erase_if(super->mSublayers, [this](const auto& l) { return l.get() == this; });
}

// ---- animations

void CALayer::addAnimation(const std::shared_ptr<CAAnimation>& animation, const std::string& givenKey) {
    UIKitCheckMainThread("CALayer addAnimation");
    if (!animation) {
        return;
    }
    // The layer runs its own copy, so the timers, flags and joined transactions belong to this one
    // run and the caller's object can be added again.
    auto a = as<CAAnimation>(animation->copy());
    std::string key = givenKey;
    if (key.empty() && is<CATransition>(a)) {
        key = kCATransition;
    }
    // An empty key replaces nothing, so several animations can sit on the layer without one, and
    // removeAnimationForKey cannot reach them.
    if (!key.empty()) {
        removeAnimationForKey(key);
    }
    if (a->duration() <= 0) {
        a->setDuration(CATransaction::animationDuration());
    }
    double now = CACurrentMediaTime();
    double begin = a->beginTime() > 0 ? a->beginTime() : now;
    // Balanced by exactly one leave, in animationEnded or in the block posted by stopRemoved.
    a->mTransactions = CATransaction::joinOpen();
    mAnimations.push_back({key, a});
    ++gRunning;

    auto loop = RunLoop::main();
    // Weak, so that a pending block does not keep a released layer or animation alive.
    std::weak_ptr<CALayer> weakLayer = std::static_pointer_cast<CALayer>(self());
    std::weak_ptr<CAAnimation> weakAnimation = a;
    auto startIt = [weakLayer, weakAnimation] {
        auto layer = weakLayer.lock();
        auto anim = weakAnimation.lock();
        if (layer && anim) {
            layer->animationStarted(anim);
        }
    };
    if (begin > now) {
        a->mTimers.push_back(loop->performAfterDelay(startIt, begin - now, {kRunLoopCommonModes}));
    } else {
        loop->perform(startIt); // after the stops of what it replaced
    }
    double active = a->activeDuration();
    // With no end timer, an endless animation stays in the running count and in its transactions
    // until it is removed.
    if (std::isinf(active)) {
        return; // runs until removed
    }
    // The end is counted from the begin time, not from now: with now 10, begin 9 and an active
    // duration of 3 it comes 2 seconds from now. One whose time has already passed gets a delay of
    // 0.
    a->mTimers.push_back(loop->performAfterDelay(
        [weakLayer, weakAnimation] {
            auto layer = weakLayer.lock();
            auto anim = weakAnimation.lock();
            if (layer && anim) {
                layer->animationEnded(anim);
            }
        },
        std::max(0.0, begin + active - now), {kRunLoopCommonModes}));
}

// Reached from the start block and from animationEnded; mStarted lets the delegate hear the start
// once at most.
void CALayer::animationStarted(const std::shared_ptr<CAAnimation>& a) {
    if (a->mStarted || a->mStopped) {
        return;
    }
    a->mStarted = true;
    if (auto d = a->delegate()) {
        d->animationDidStart(a.get());
    }
}

void CALayer::animationEnded(const std::shared_ptr<CAAnimation>& a) {
    if (a->mStopped) {
        return;
    }
    // Should the end timer fire before the start block, the delegate still hears the start first.
    animationStarted(a);
    // Settled before the delegate is told, so a callback that removes this animation finds it
    // stopped and causes no second stop message.
    a->mStopped = true;
    --gRunning;
    a->mTimers.clear();
    auto keep = std::static_pointer_cast<CALayer>(self());
    if (a->isRemovedOnCompletion()) {
        std::erase_if(mAnimations, [&](const Keyed& k) { return k.animation == a; });
    }
    if (auto d = a->delegate()) {
        d->animationDidStop(a.get(), true);
    }
    CATransaction::leave(a->mTransactions);
}

void CALayer::removeKeyed(size_t index) {
    // The pointer is copied out first, since the erase destroys the entry; the index must be in
    // range.
    auto a = mAnimations[index].animation;
    mAnimations.erase(mAnimations.begin() + long(index));
    stopRemoved(a);
}

void CALayer::removeAnimationForKey(const std::string& key) {
    UIKitCheckMainThread("CALayer removeAnimationForKey");
    if (key.empty()) {
        return;
    }
    for (size_t i = 0; i < mAnimations.size(); ++i) {
        if (mAnimations[i].key == key) {
            removeKeyed(i);
            // One match is enough: addAnimation clears a non-empty key before it adds under it.
            return;
        }
    }
}

void CALayer::removeAllAnimations() {
    UIKitCheckMainThread("CALayer removeAllAnimations");
    auto all = std::move(mAnimations);
    mAnimations.clear();
    for (auto& k : all) {
        stopRemoved(k.animation);
    }
    if (mDelegate) {
        UIViewAnimation::removeAll(*mDelegate);
    }
}

std::shared_ptr<CAAnimation> CALayer::animationForKey(const std::string& key) const {
    if (key.empty()) {
        return nullptr;
    }
    for (auto& k : mAnimations) {
        if (k.key == key) {
            return k.animation;
        }
    }
    return nullptr;
}

std::vector<std::string> CALayer::animationKeys() const {
    std::vector<std::string> keys;
    for (auto& k : mAnimations) {
        if (!k.key.empty()) {
            keys.push_back(k.key);
        }
    }
    return keys;
}

// ---- values kept under keys

Id CALayer::valueForKey(const std::string& key) const {
    auto it = mValues.find(key);
    return it == mValues.end() ? nullptr : it->second;
}

void CALayer::setValueForKey(Id value, const std::string& key) {
    if (value) {
        mValues[key] = std::move(value);
    } else {
        mValues.erase(key);
    }
    didChangeValueForKey(key);
}

// ---- display

bool CALayer::needsDisplayForKey(const std::string&) const {
    return false;
}

void CALayer::didChangeValueForKey(const std::string& key) {
    if (needsDisplayForKey(key)) {
        setNeedsDisplay();
    }
}

// A standalone layer passes the request up its superlayers until one has a view, which then
// redraws. In a tree without a view the request is dropped.
void CALayer::setNeedsDisplay() {
    if (mDelegate) {
        mDelegate->setNeedsDisplay();
    } else if (mSuperlayer) {
        mSuperlayer->setNeedsDisplay();
    }
}

bool CALayer::needsDisplay() const {
    return mDelegate && mDelegate->needsDisplay();
}

void CALayer::displayIfNeeded() {
    if (mDelegate && mDelegate->needsDisplay()) {
        ViewPasses::displayView(*mDelegate);
    }
}

void CALayer::drawInContext(const CGContextRef& context) {
    if (!mDelegate) {
        return;
    }
    // Makes the given context the current one for drawRect, which takes only a rectangle; the pop
    // must follow to bring back the one before.
    UIGraphicsPushContext(context);
    mDelegate->drawRect(mDelegate->bounds());
    UIGraphicsPopContext();
}

// A view is drawn in its own bounds coordinates, while a standalone layer is also placed by its
// position and transform.
void CALayer::renderInContext(const CGContextRef& context) {
    if (mDelegate) {
        Renderer::drawView(context, *mDelegate);
    } else {
        Renderer::drawLayer(context, *this);
    }
}

std::shared_ptr<CATiledLayer> CATiledLayer::layer() {
    return std::shared_ptr<CATiledLayer>(new CATiledLayer());
}

} // namespace pf
