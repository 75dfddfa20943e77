#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/ui/kit/UIView.h"

namespace pf {

enum UIControlEvents : unsigned {
    UIControlEventTouchDown = 1 << 0,
    UIControlEventTouchDownRepeat = 1 << 1,
    UIControlEventTouchDragInside = 1 << 2,
    UIControlEventTouchDragOutside = 1 << 3,
    UIControlEventTouchDragEnter = 1 << 4,
    UIControlEventTouchDragExit = 1 << 5,
    UIControlEventTouchUpInside = 1 << 6,
    UIControlEventTouchUpOutside = 1 << 7,
    UIControlEventTouchCancel = 1 << 8,
    UIControlEventValueChanged = 1 << 12,
    UIControlEventEditingDidBegin = 1 << 16,
    UIControlEventEditingChanged = 1 << 17,
    UIControlEventEditingDidEnd = 1 << 18,
    UIControlEventEditingDidEndOnExit = 1 << 19,
    UIControlEventAllTouchEvents = 0x00000FFF,
    UIControlEventAllEditingEvents = 0x000F0000,
    UIControlEventAllEvents = 0xFFFFFFFF,
};

enum UIControlState : unsigned {
    UIControlStateNormal = 0,
    UIControlStateHighlighted = 1 << 0,
    UIControlStateDisabled = 1 << 1,
    UIControlStateSelected = 1 << 2,
};

enum UIControlContentHorizontalAlignment : int {
    UIControlContentHorizontalAlignmentCenter = 0,
    UIControlContentHorizontalAlignmentLeft = 1,
    UIControlContentHorizontalAlignmentRight = 2,
    UIControlContentHorizontalAlignmentFill = 3,
};

enum UIControlContentVerticalAlignment : int {
    UIControlContentVerticalAlignmentCenter = 0,
    UIControlContentVerticalAlignmentTop = 1,
    UIControlContentVerticalAlignmentBottom = 2,
    UIControlContentVerticalAlignmentFill = 3,
};

// A view that tracks touches and sends actions for control events to its targets (held weakly: an action whose
// target has gone is skipped). A touch that lifts within the bounds grown by 70 points on each side is an
// up-inside; farther out, an up-outside. Highlighted follows the finger within the same margin.
class UIControl : public UIView {
public:
    using Action = std::function<void(UIControl& sender, UIEvent* event)>;
    static constexpr CGFloat kTouchMargin = 70;

    bool initWithFrame(CGRect frame) override;

    // An action for the events, kept while `target` lives.
    void addTarget(const std::weak_ptr<const void>& target, Action action, unsigned events);
    // An action for the events with no target to outlive.
    void addAction(Action action, unsigned events);
    // Removes the target's actions for the events (every target's when target is null).
    void removeTarget(const void* target, unsigned events);
    size_t actionCount(unsigned events) const;
    void sendActionsForControlEvents(unsigned events, UIEvent* event = nullptr);

    bool isEnabled() const { return mEnabled; }
    virtual void setEnabled(bool enabled);
    bool isSelected() const { return mSelected; }
    virtual void setSelected(bool selected);
    bool isHighlighted() const { return mHighlighted; }
    virtual void setHighlighted(bool highlighted);
    unsigned state() const;
    bool isTracking() const { return mTracking; }
    bool isTouchInside() const { return mTouchInside; }

    UIControlContentHorizontalAlignment contentHorizontalAlignment() const { return mHorizontal; }
    void setContentHorizontalAlignment(UIControlContentHorizontalAlignment a);
    UIControlContentVerticalAlignment contentVerticalAlignment() const { return mVertical; }
    void setContentVerticalAlignment(UIControlContentVerticalAlignment a);

    // Whether the point (in the bounds space) counts as inside for tracking: the bounds grown by 70 points.
    bool pointInsideTrackingArea(CGPoint point) const;

    void touchesBegan(UITouch& touch, UIEvent* event) override;
    void touchesMoved(UITouch& touch, UIEvent* event) override;
    void touchesEnded(UITouch& touch, UIEvent* event) override;
    void touchesCancelled(UITouch& touch, UIEvent* event) override;

    const char* className() const override { return "UIControl"; }

private:
    struct Target {
        std::weak_ptr<const void> target;
        const void* key;
        Action action;
        unsigned events;
    };
    std::vector<Target> mTargets;
    bool mEnabled = true;
    bool mSelected = false;
    bool mHighlighted = false;
    bool mTracking = false;
    bool mTouchInside = false;
    UIControlContentHorizontalAlignment mHorizontal = UIControlContentHorizontalAlignmentCenter;
    UIControlContentVerticalAlignment mVertical = UIControlContentVerticalAlignmentCenter;
};

} // namespace pf
