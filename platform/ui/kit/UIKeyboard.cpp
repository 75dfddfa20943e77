/*
 * Simulates the keyboard as one process-wide state: a window, a visible flag and the token of a
 * delayed call. A focus change enters through responderDidChange, and move then switches the state
 * at once, posts the will-notifications and schedules the did-notifications on the main run loop.
 * Nothing is animated in between; the frames are worked out from the screen whenever they are
 * asked for.
 */
#include "platform/ui/kit/UIKeyboard.h"

#include "platform/base/RunLoop.h"
#include "platform/foundation/MutableDictionary.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Number.h"
#include "platform/foundation/String.h"
#include "platform/ui/base/UINotifications.h"
#include "platform/ui/base/Value.h"
#include "platform/ui/graphics/UIGraphics.h"
#include "platform/ui/kit/UIScreen.h"

namespace pf {
namespace {

// The keyboard window sits above normal windows and the status bar, below alerts.
constexpr UIWindowLevel kKeyboardWindowLevel = 1001;

// The window is made on the first show and then reused, hidden or shown, until reset. The visible
// flag turns when a move starts, not when its did-notifications go out.
struct KeyboardState {
    std::shared_ptr<UITextEffectsWindow> window;
    bool visible = false;
    uint64_t pending = 0; // token of the did-notifications to come
};

KeyboardState& state() {
    static KeyboardState s;
    return s;
}

// On a 320 by 480 screen this is (0, 264, 320, 216), and the hidden frame is (0, 480, 320, 216),
// just below the bottom edge.
CGRect shownFrame() {
    CGRect screen = UIScreen::mainScreen().bounds();
    return CGRectMake(0, screen.size.height - kKeyboardHeight, screen.size.width, kKeyboardHeight);
}

CGRect hiddenFrame() {
    CGRect screen = UIScreen::mainScreen().bounds();
    return CGRectMake(0, screen.size.height, screen.size.width, kKeyboardHeight);
}

std::shared_ptr<Dictionary> userInfo(CGRect begin, CGRect end) {
    // For the shown frame (0, 264, 320, 216) the centre is (160, 372).
    auto center = [](CGRect r) { return CGPointMake(r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2); };
    return MutableDictionary::create({
        {String::create(UIKeyboardFrameBeginUserInfoKey), Value::valueWithCGRect(begin)},
        {String::create(UIKeyboardFrameEndUserInfoKey), Value::valueWithCGRect(end)},
        {String::create(UIKeyboardCenterBeginUserInfoKey), Value::valueWithCGPoint(center(begin))},
        {String::create(UIKeyboardCenterEndUserInfoKey), Value::valueWithCGPoint(center(end))},
        {String::create(UIKeyboardBoundsUserInfoKey),
         Value::valueWithCGRect(CGRectMake(0, 0, end.size.width, end.size.height))},
        {String::create(UIKeyboardAnimationCurveUserInfoKey), Number::numberWithInt(kKeyboardAnimationCurve)},
        {String::create(UIKeyboardAnimationDurationUserInfoKey), Number::numberWithDouble(kKeyboardAnimationDuration)},
    });
}

void post(const char* name, const std::shared_ptr<Dictionary>& info) {
    NotificationCenter::defaultCenter().postNotification(name, nullptr, info);
}

void move(bool show) {
    auto& s = state();
    // Must be read before the flag changes below. When the focus goes from one text field to
    // another, begin and end are both the shown frame.
    CGRect begin = s.visible ? shownFrame() : hiddenFrame();
    CGRect end = show ? shownFrame() : hiddenFrame();
    // A hide that comes within 0.25 s of a show drops the show's did-notifications, so observers
    // get the did pair of the later move only.
    if (s.pending) {
        RunLoop::main()->cancelPerform(s.pending);
        s.pending = 0;
    }
    // Set before anything is posted, so an observer that asks isVisible or frame gets the new
    // answer.
    s.visible = show;
    if (show) {
        if (!s.window) {
            s.window = UIView::create<UITextEffectsWindow>(end);
        }
        // Set on every show, so a reused window follows the screen's current size.
        s.window->setFrame(end);
        s.window->setHidden(false);
        s.window->setNeedsDisplay();
    } else if (s.window) {
        s.window->setHidden(true);
    }
    auto info = userInfo(begin, end);
    post(UIKeyboardWillChangeFrameNotification, info);
    post(show ? UIKeyboardWillShowNotification : UIKeyboardWillHideNotification, info);
    s.pending = RunLoop::main()->performAfterDelay(
        [info, show] {
            // Cleared first, so isAnimating is already false for the observers of the
            // did-notifications. They receive the same dictionary as the will-notifications did.
            state().pending = 0;
            post(UIKeyboardDidChangeFrameNotification, info);
            post(show ? UIKeyboardDidShowNotification : UIKeyboardDidHideNotification, info);
        },
        kKeyboardAnimationDuration, {kRunLoopCommonModes}, &state());
}

} // namespace

bool UITextEffectsWindow::initWithFrame(CGRect frame) {
    if (!UIWindow::initWithFrame(frame)) {
        return false;
    }
    setWindowLevel(kKeyboardWindowLevel);
    setBackgroundColor(UIColor::colorWithRed(0.82f, 0.84f, 0.86f, 1));
    return true;
}

UIView* UITextEffectsWindow::hitTest(CGPoint, const UIEvent*) {
    return nullptr;
}

void UITextEffectsWindow::drawRect(CGRect) {
    // Four rows of key caps, the same on every run.
    auto c = UIGraphicsGetCurrentContext();
    CGContextSetFillColorWithColor(c, UIColor::whiteColor());
    CGFloat width = bounds().size.width;
    // Keys in each row, from the top.
    const int keys[4] = {10, 9, 7, 3};
    for (int row = 0; row < 4; ++row) {
        // The width of one of ten keys with gaps of 6: at a width of 320 it is 25.4, and ten keys
        // with nine gaps take 308, leaving 6 on either side. The shorter rows use the same key and
        // are centred.
        CGFloat keyWidth = (width - 6) / 10 - 6;
        // The tops are 12, 66, 120 and 174; the last row ends at 216, the keyboard's height.
        CGFloat y = 12 + CGFloat(row) * 54;
        CGFloat rowWidth = CGFloat(keys[row]) * (keyWidth + 6) - 6;
        // The bottom row has three wide keys instead: at 320 each is about 98.7, and with two gaps
        // they fill the same 308.
        if (row == 3) {
            keyWidth = (width - 24) / 3 * 1.0f;
            rowWidth = width - 12;
        }
        CGFloat x = (width - rowWidth) / 2;
        for (int k = 0; k < keys[row]; ++k) {
            CGContextFillRect(c, CGRectMake(x, y, keyWidth, 42));
            x += keyWidth + 6;
        }
    }
}

void UIKeyboard::responderDidChange(bool wantsKeyboard) {
    if (wantsKeyboard) {
        // Runs even when the keyboard already shows, so each move between text fields posts a
        // fresh set of notifications.
        move(true);
    } else if (state().visible) {
        move(false);
    }
}

bool UIKeyboard::isVisible() {
    return state().visible;
}

CGRect UIKeyboard::frame() {
    return state().visible ? shownFrame() : hiddenFrame();
}

std::shared_ptr<UIWindow> UIKeyboard::window() {
    return state().window;
}

bool UIKeyboard::isAnimating() {
    return state().pending != 0;
}

// Clears the state directly rather than through move, so no hide notifications are posted. The
// flag is cleared before the first responder is reset: a responderDidChange(false) reaching this
// class from there would find nothing to hide.
void UIKeyboard::reset() {
    auto& s = state();
    if (s.pending) {
        RunLoop::main()->cancelPerform(s.pending);
    }
    s.pending = 0;
    s.visible = false;
    s.window.reset();
    UIResponder::resetFirstResponder();
}

} // namespace pf
