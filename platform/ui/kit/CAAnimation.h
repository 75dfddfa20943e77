#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "platform/foundation/Object.h"
#include "platform/ui/base/CGGeometry.h"
#include "platform/ui/base/UIColor.h"
#include "platform/ui/kit/CATransform3D.h"

namespace pf {

class CAAnimation;
class CALayer;
struct CATransactionGroup;

// A value an animation goes from, to or by: a number, a point, a size, a rectangle, a 3D transform or a colour;
// empty when not set.
using CAValue = std::variant<std::monostate, double, CGPoint, CGSize, CGRect, CATransform3D, UIColor>;

inline constexpr const char* kCAFillModeRemoved = "removed";
inline constexpr const char* kCAFillModeForwards = "forwards";
inline constexpr const char* kCAFillModeBackwards = "backwards";
inline constexpr const char* kCAFillModeBoth = "both";

inline constexpr const char* kCAMediaTimingFunctionLinear = "linear";
inline constexpr const char* kCAMediaTimingFunctionEaseIn = "easeIn";
inline constexpr const char* kCAMediaTimingFunctionEaseOut = "easeOut";
inline constexpr const char* kCAMediaTimingFunctionEaseInEaseOut = "easeInEaseOut";
inline constexpr const char* kCAMediaTimingFunctionDefault = "default";

inline constexpr const char* kCATransitionFade = "fade";
inline constexpr const char* kCATransitionMoveIn = "moveIn";
inline constexpr const char* kCATransitionPush = "push";
inline constexpr const char* kCATransitionReveal = "reveal";
inline constexpr const char* kCATransitionFromRight = "fromRight";
inline constexpr const char* kCATransitionFromLeft = "fromLeft";
inline constexpr const char* kCATransitionFromTop = "fromTop";
inline constexpr const char* kCATransitionFromBottom = "fromBottom";
// The key a transition added without one is kept under.
inline constexpr const char* kCATransition = "transition";

// The virtual media time animations are timed on (the shared clock's monotonic seconds).
double CACurrentMediaTime();

// Told when an animation added to a layer starts (at its begin time) and stops: finished = YES when it ran its whole
// time, NO when it was removed or replaced first (told on the next pass). Held weakly: a delegate that has gone is
// not told.
class CAAnimationDelegate {
public:
    virtual ~CAAnimationDelegate() = default;
    virtual void animationDidStart(CAAnimation* animation) { (void)animation; }
    virtual void animationDidStop(CAAnimation* animation, bool finished) {
        (void)animation;
        (void)finished;
    }
};

// An animation of a layer, timed in virtual time. Nothing is interpolated: the layer's model values are what is
// shown, and an animation only decides when its delegate and its transaction hear of it. addAnimation copies it; the
// copy on the layer is the one animationForKey answers and the delegate is given.
class CAAnimation : public Object {
public:
    static std::shared_ptr<CAAnimation> animation();

    // Absolute media time of the start; 0 starts it when added.
    double beginTime() const { return mBeginTime; }
    void setBeginTime(double time) { mBeginTime = time; }
    // 0 takes the transaction's duration when added (0.25 s unless set).
    double duration() const { return mDuration; }
    void setDuration(double duration) { mDuration = duration < 0 ? 0 : duration; }
    float repeatCount() const { return mRepeatCount; }
    void setRepeatCount(float count) { mRepeatCount = count < 0 ? 0 : count; }
    bool autoreverses() const { return mAutoreverses; }
    void setAutoreverses(bool on) { mAutoreverses = on; }
    bool isRemovedOnCompletion() const { return mRemovedOnCompletion; }
    void setRemovedOnCompletion(bool on) { mRemovedOnCompletion = on; }
    const std::string& fillMode() const { return mFillMode; }
    void setFillMode(const std::string& mode) { mFillMode = mode; }
    const std::string& timingFunction() const { return mTimingFunction; }
    void setTimingFunction(const std::string& name) { mTimingFunction = name; }

    std::shared_ptr<CAAnimationDelegate> delegate() const { return mDelegate.lock(); }
    void setDelegate(const std::shared_ptr<CAAnimationDelegate>& delegate) { mDelegate = delegate; }

    // The time from start to stop: the duration times the repeats (twice when it autoreverses); infinite when the
    // repeat count is so large that it never ends in practice (2^31 and up).
    double activeDuration() const;
    // Whether the copy on a layer has started or stopped.
    bool hasStarted() const { return mStarted; }
    bool hasStopped() const { return mStopped; }

    Id copy() const override;
    const char* className() const override { return "CAAnimation"; }

protected:
    CAAnimation() = default;
    // Copies this class's settings into a fresh copy (subclasses chain).
    virtual void copyInto(CAAnimation& copy) const;
    virtual std::shared_ptr<CAAnimation> makeEmpty() const;

private:
    friend class CALayer;
    friend class CATransaction;
    double mBeginTime = 0;
    double mDuration = 0;
    float mRepeatCount = 0;
    bool mAutoreverses = false;
    bool mRemovedOnCompletion = true;
    std::string mFillMode = kCAFillModeRemoved;
    std::string mTimingFunction;
    std::weak_ptr<CAAnimationDelegate> mDelegate;

    // On a layer.
    bool mStarted = false;
    bool mStopped = false;
    std::vector<uint64_t> mTimers;
    std::vector<std::shared_ptr<CATransactionGroup>> mTransactions;
};

// An animation of one property of the layer, named by a key path ("opacity", "position", "transform",
// "transform.rotation.z", "bounds.size"...), between the given values.
class CAPropertyAnimation : public CAAnimation {
public:
    const std::string& keyPath() const { return mKeyPath; }
    void setKeyPath(const std::string& keyPath) { mKeyPath = keyPath; }
    bool isCumulative() const { return mCumulative; }
    void setCumulative(bool on) { mCumulative = on; }
    bool isAdditive() const { return mAdditive; }
    void setAdditive(bool on) { mAdditive = on; }
    const char* className() const override { return "CAPropertyAnimation"; }

protected:
    CAPropertyAnimation() = default;
    void copyInto(CAAnimation& copy) const override;

private:
    std::string mKeyPath;
    bool mCumulative = false;
    bool mAdditive = false;
};

class CABasicAnimation : public CAPropertyAnimation {
public:
    static std::shared_ptr<CABasicAnimation> animation();
    static std::shared_ptr<CABasicAnimation> animationWithKeyPath(const std::string& keyPath);
    const CAValue& fromValue() const { return mFromValue; }
    void setFromValue(CAValue value) { mFromValue = std::move(value); }
    const CAValue& toValue() const { return mToValue; }
    void setToValue(CAValue value) { mToValue = std::move(value); }
    const CAValue& byValue() const { return mByValue; }
    void setByValue(CAValue value) { mByValue = std::move(value); }
    const char* className() const override { return "CABasicAnimation"; }

protected:
    CABasicAnimation() = default;
    void copyInto(CAAnimation& copy) const override;
    std::shared_ptr<CAAnimation> makeEmpty() const override;

private:
    CAValue mFromValue;
    CAValue mToValue;
    CAValue mByValue;
};

// A transition of the whole layer (a fade by default); added without a key it is kept under kCATransition, so a
// second one replaces the first.
class CATransition : public CAAnimation {
public:
    static std::shared_ptr<CATransition> animation();
    const std::string& type() const { return mType; }
    void setType(const std::string& type) { mType = type; }
    const std::string& subtype() const { return mSubtype; }
    void setSubtype(const std::string& subtype) { mSubtype = subtype; }
    const char* className() const override { return "CATransition"; }

protected:
    CATransition() = default;
    void copyInto(CAAnimation& copy) const override;
    std::shared_ptr<CAAnimation> makeEmpty() const override;

private:
    std::string mType = kCATransitionFade;
    std::string mSubtype;
};

// Groups layer changes. Changes made outside begin/commit belong to an implicit transaction committed on the next
// pass of the main run loop. Nested transactions start from their enclosing one's settings. A transaction's
// completion block runs once every animation added while it was open has stopped (finished or not), or on the next
// pass when it added none. Implicit animations (standalone layers in a layer tree changing an animatable property)
// take its duration, and none are made while its actions are disabled.
class CATransaction {
public:
    static void begin();
    static void commit();
    // Commits the implicit transaction now.
    static void flush();
    static double animationDuration();
    static void setAnimationDuration(double duration);
    static bool disableActions();
    static void setDisableActions(bool disable);
    static std::function<void()> completionBlock();
    static void setCompletionBlock(std::function<void()> block);
    static const std::string& animationTimingFunction();
    static void setAnimationTimingFunction(const std::string& name);

    // ---- for animations
    // The open transactions (innermost last, the implicit one made on demand) an animation added now belongs to.
    static std::vector<std::shared_ptr<CATransactionGroup>> joinOpen();
    // An animation of the groups stopped; a committed group whose last animation stopped runs its completion.
    static void leave(std::vector<std::shared_ptr<CATransactionGroup>>& groups);
    // Drops every transaction (tests start clean).
    static void reset();
};

} // namespace pf
