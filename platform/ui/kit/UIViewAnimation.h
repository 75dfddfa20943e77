#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/Object.h"

namespace pf {

class UIView;

enum UIViewAnimationOptions : unsigned {
    UIViewAnimationOptionLayoutSubviews = 1 << 0,
    UIViewAnimationOptionAllowUserInteraction = 1 << 1,
    UIViewAnimationOptionBeginFromCurrentState = 1 << 2,
    UIViewAnimationOptionRepeat = 1 << 3,
    UIViewAnimationOptionAutoreverse = 1 << 4,
    UIViewAnimationOptionCurveEaseInOut = 0 << 16,
    UIViewAnimationOptionCurveEaseIn = 1 << 16,
    UIViewAnimationOptionCurveEaseOut = 2 << 16,
    UIViewAnimationOptionCurveLinear = 3 << 16,
};

enum UIViewAnimationCurve : int {
    UIViewAnimationCurveEaseInOut = 0,
    UIViewAnimationCurveEaseIn,
    UIViewAnimationCurveEaseOut,
    UIViewAnimationCurveLinear,
};

// View animations in virtual time. The model values are set at once (at commit); pixels show the model. An animation
// is the group of the animatable properties (frame, bounds, centre, transform, alpha, background colour) its block
// changed. Its will-start runs after the delay and its completion after delay + duration with finished = YES.
// A property animated again by a later animation is superseded, and a view removed from its window or told to
// removeAllAnimations drops its animations: the group then completes on the next pass with NO once its last member
// stopped. An animation that changed nothing, or of duration 0, completes on the next pass with YES; a repeating one
// never completes. Begin/commit animations default to 0.2 s and call their delegate's will-start and did-stop
// selectors (skipped once the delegate has gone) with the animation id and context.
class UIViewAnimation {
public:
    using Completion = std::function<void(bool finished)>;
    using WillStart = std::function<void(const std::string& animationID, const Id& context)>;
    using DidStop = std::function<void(const std::string& animationID, bool finished, const Id& context)>;

    static void animate(double duration, double delay, unsigned options, const std::function<void()>& animations,
                        Completion completion);

    static void beginAnimations(const std::string& animationID, Id context);
    static void setAnimationDuration(double duration);
    static void setAnimationDelay(double delay);
    static void setAnimationCurve(UIViewAnimationCurve curve);
    static void setAnimationRepeatCount(float count);
    // The selectors run only while the delegate lives.
    static void setAnimationDelegate(const std::weak_ptr<const void>& delegate);
    static void setAnimationWillStartSelector(WillStart selector);
    static void setAnimationDidStopSelector(DidStop selector);
    static void commitAnimations();
    static bool areAnimationsEnabled();
    static void setAnimationsEnabled(bool enabled);

    // ---- for views
    // A property of the view changed: inside an open animation it joins it.
    static void noteChange(const UIView& view, const char* key);
    // The view's animations stop (removed from its window, removeAllAnimations).
    static void removeAll(const UIView& view);
    static bool isAnimating(const UIView& view);
    // Whether the view animates now in an animation without UIViewAnimationOptionAllowUserInteraction: it then
    // ignores touches (hit testing passes it by, with its subviews).
    static bool ignoresTouches(const UIView& view);
    // Animations that have not completed yet.
    static size_t pendingCount();
    static void reset();
};

} // namespace pf
