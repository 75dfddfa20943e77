#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/foundation/Object.h"
#include "platform/ui/base/CGGeometry.h"

namespace pf {

class UIGestureRecognizer;
class UITouch;
class UIView;

enum UIGestureRecognizerState : int {
    UIGestureRecognizerStatePossible = 0,
    UIGestureRecognizerStateBegan,
    UIGestureRecognizerStateChanged,
    UIGestureRecognizerStateEnded,
    UIGestureRecognizerStateCancelled,
    UIGestureRecognizerStateFailed,
    UIGestureRecognizerStateRecognized = UIGestureRecognizerStateEnded,
};

class UIGestureRecognizerDelegate {
public:
    virtual ~UIGestureRecognizerDelegate() = default;
    virtual bool gestureRecognizerShouldBegin(UIGestureRecognizer&) { return true; }
    virtual bool gestureRecognizerShouldReceiveTouch(UIGestureRecognizer&, UITouch&) { return true; }
    virtual bool gestureRecognizerShouldRecognizeSimultaneouslyWithGestureRecognizer(UIGestureRecognizer&,
                                                                                     UIGestureRecognizer&) {
        return false;
    }
};

// Watches the touches of its view and of the view's subviews. Subclasses move the state; the touch delivery decides
// which recognizer wins and sends the actions. Targets are weak: an action whose target has gone is skipped.
class UIGestureRecognizer : public Object {
public:
    using Action = std::function<void(UIGestureRecognizer&)>;

    // An action kept while `target` lives.
    void addTarget(const std::weak_ptr<const void>& target, Action action);
    // An action with no target to outlive.
    void addAction(Action action);
    void removeAllTargets() { mTargets.clear(); }

    UIGestureRecognizerState state() const { return mState; }
    UIView* view() const { return mView; }
    bool isEnabled() const { return mEnabled; }
    void setEnabled(bool enabled);
    bool cancelsTouchesInView() const { return mCancelsTouchesInView; }
    void setCancelsTouchesInView(bool cancels) { mCancelsTouchesInView = cancels; }
    std::shared_ptr<UIGestureRecognizerDelegate> delegate() const { return mDelegate.lock(); }
    void setDelegate(const std::shared_ptr<UIGestureRecognizerDelegate>& delegate) { mDelegate = delegate; }
    // This recognizer waits until the other fails; when the other recognizes, this one fails.
    void requireGestureRecognizerToFail(const std::shared_ptr<UIGestureRecognizer>& other) { mRequiredToFail = other; }
    std::shared_ptr<UIGestureRecognizer> requiredToFail() const { return mRequiredToFail.lock(); }

    // Where the touch is, in the view's space.
    CGPoint locationInView(const UIView* view) const;

    // ---- for the touch delivery and subclasses
    virtual void touchBegan(UITouch& touch) = 0;
    virtual void touchMoved(UITouch& touch) = 0;
    virtual void touchEnded(UITouch& touch) = 0;
    virtual void touchCancelled(UITouch& touch);
    // Back to Possible after a gesture.
    virtual void reset();
    void setState(UIGestureRecognizerState state);
    void sendActions();
    // Whether a tap: controls under it win over it.
    virtual bool yieldsToControls() const { return false; }
    void attach(UIView* view) { mView = view; }
    const char* className() const override { return "UIGestureRecognizer"; }

protected:
    std::shared_ptr<UITouch> mTouch;

private:
    struct Target {
        std::weak_ptr<const void> target;
        bool hasTarget;
        Action action;
    };
    std::vector<Target> mTargets;
    UIGestureRecognizerState mState = UIGestureRecognizerStatePossible;
    UIView* mView = nullptr;
    bool mEnabled = true;
    bool mCancelsTouchesInView = true;
    std::weak_ptr<UIGestureRecognizerDelegate> mDelegate;
    std::weak_ptr<UIGestureRecognizer> mRequiredToFail;
};

// Recognizes a finger lifted within 10 points of where it came down.
class UITapGestureRecognizer : public UIGestureRecognizer {
public:
    static std::shared_ptr<UITapGestureRecognizer> create(Action action = {});
    int numberOfTapsRequired() const { return 1; }
    void touchBegan(UITouch& touch) override;
    void touchMoved(UITouch& touch) override;
    void touchEnded(UITouch& touch) override;
    bool yieldsToControls() const override { return true; }
    const char* className() const override { return "UITapGestureRecognizer"; }
    static constexpr CGFloat kSlop = 10;
};

// Begins once the finger has stayed (within 10 points) for the minimum duration; ends when it lifts.
class UILongPressGestureRecognizer : public UIGestureRecognizer {
public:
    static std::shared_ptr<UILongPressGestureRecognizer> create(Action action = {});
    ~UILongPressGestureRecognizer() override;
    double minimumPressDuration() const { return mMinimumPressDuration; }
    void setMinimumPressDuration(double seconds) { mMinimumPressDuration = seconds; }
    CGFloat allowableMovement() const { return mAllowableMovement; }
    void setAllowableMovement(CGFloat points) { mAllowableMovement = points; }
    void touchBegan(UITouch& touch) override;
    void touchMoved(UITouch& touch) override;
    void touchEnded(UITouch& touch) override;
    void reset() override;
    const char* className() const override { return "UILongPressGestureRecognizer"; }

private:
    void cancelTimer();
    double mMinimumPressDuration = 0.5;
    CGFloat mAllowableMovement = 10;
    uint64_t mTimer = 0;
};

// Begins once the finger has moved 10 points; the translation is measured from where it came down.
class UIPanGestureRecognizer : public UIGestureRecognizer {
public:
    static std::shared_ptr<UIPanGestureRecognizer> create(Action action = {});
    CGPoint translationInView(const UIView* view) const;
    void setTranslation(CGPoint translation, const UIView* view);
    void touchBegan(UITouch& touch) override;
    void touchMoved(UITouch& touch) override;
    void touchEnded(UITouch& touch) override;
    // Whether a finger's move by this translation (screen points from where it came down) is one this recognizer
    // would take: a list inside leaves a move it cannot scroll along to a pan around it that takes it.
    virtual bool takesMove(CGPoint translation) const {
        (void)translation;
        return true;
    }
    const char* className() const override { return "UIPanGestureRecognizer"; }
    static constexpr CGFloat kThreshold = 10;

private:
    CGPoint mOffset; // screen points taken off the translation by setTranslation
};

} // namespace pf
