#pragma once

#include <memory>

#include "platform/foundation/Object.h"
#include "platform/ui/base/CGGeometry.h"

namespace pf {

class UIView;
class UIWindow;

enum UITouchPhase : int {
    UITouchPhaseBegan = 0,
    UITouchPhaseMoved,
    UITouchPhaseStationary,
    UITouchPhaseEnded,
    UITouchPhaseCancelled,
};

// One finger on the screen. It stays bound to the view hit at touch-down; its location is kept in screen points.
class UITouch : public Object {
public:
    UITouch(std::shared_ptr<UIView> view, std::shared_ptr<UIWindow> window, CGPoint screenPoint, double timestamp);

    UIView* view() const { return mView.lock().get(); }
    std::shared_ptr<UIView> viewRef() const { return mView.lock(); }
    UIWindow* window() const { return mWindow.lock().get(); }
    // In the view's bounds space (the window's when view is null).
    CGPoint locationInView(const UIView* view) const;
    CGPoint previousLocationInView(const UIView* view) const;
    CGPoint screenLocation() const { return mPoint; }
    CGPoint screenStart() const { return mStart; }
    UITouchPhase phase() const { return mPhase; }
    double timestamp() const { return mTimestamp; }
    int tapCount() const { return mTapCount; }

    void moveTo(CGPoint screenPoint, double timestamp, UITouchPhase phase);
    const char* className() const override { return "UITouch"; }

private:
    CGPoint toView(CGPoint screen, const UIView* view) const;
    std::weak_ptr<UIView> mView;
    std::weak_ptr<UIWindow> mWindow;
    CGPoint mPoint, mPrevious, mStart;
    double mTimestamp;
    UITouchPhase mPhase = UITouchPhaseBegan;
    int mTapCount = 1;
};

// The event a touch belongs to.
class UIEvent : public Object {
public:
    explicit UIEvent(std::shared_ptr<UITouch> touch) : mTouch(std::move(touch)) {}
    const std::shared_ptr<UITouch>& touch() const { return mTouch; }
    double timestamp() const { return mTouch ? mTouch->timestamp() : 0; }
    const char* className() const override { return "UIEvent"; }

private:
    std::shared_ptr<UITouch> mTouch;
};

} // namespace pf
