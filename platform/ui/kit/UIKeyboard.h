#pragma once

#include <memory>

#include "platform/ui/base/CGGeometry.h"
#include "platform/ui/kit/UIWindow.h"

namespace pf {

// The keyboard's height on a phone, its animation duration and its animation curve (the curve is the system's
// private keyboard curve, 7).
inline constexpr CGFloat kKeyboardHeight = 216;
inline constexpr double kKeyboardAnimationDuration = 0.25;
inline constexpr int kKeyboardAnimationCurve = 7;

// The window the keyboard lies in: above the application's windows and below alerts; it never becomes key and
// takes no touches (typing comes from the test driver). It draws a fixed placeholder so pictures stay the same.
class UITextEffectsWindow : public UIWindow {
public:
    bool initWithFrame(CGRect frame) override;
    void makeKeyWindow() override {}
    UIView* hitTest(CGPoint point, const UIEvent* event) override;
    void drawRect(CGRect rect) override;
    const char* className() const override { return "UITextEffectsWindow"; }
};

// The simulated keyboard. It follows the first responder: a responder that takes text shows it, and a focus that
// moves from one such responder to another shows it again; a plain resign hides it.
//
// Showing posts UIKeyboardWillChangeFrameNotification then UIKeyboardWillShowNotification at once, and
// UIKeyboardDidChangeFrameNotification then UIKeyboardDidShowNotification 0.25 s later (hiding: the same with
// Hide). Each carries the frames the keyboard moves between (begin and end frames and centres, screen
// coordinates), the bounds (0, 0, W, 216), the animation curve 7 and duration 0.25. A newer change supersedes the
// pending did-notifications of the last one. Shown: (0, H - 216, W, 216); hidden: (0, H, W, 216).
class UIKeyboard {
public:
    // Called by the first-responder manager after the focus changed: shows the keyboard when the new responder
    // takes text, hides it otherwise (when it shows).
    static void responderDidChange(bool wantsKeyboard);
    static bool isVisible();
    // The keyboard's frame on the screen: where it rests, shown or hidden.
    static CGRect frame();
    // The keyboard window (null until the keyboard first shows).
    static std::shared_ptr<UIWindow> window();
    // Whether did-notifications are still to come.
    static bool isAnimating();
    // Hides the keyboard and forgets the first responder, the window and pending notifications (tests).
    static void reset();
};

} // namespace pf
