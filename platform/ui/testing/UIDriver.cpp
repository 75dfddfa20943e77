/*
 * Plays the person, the device and the push service to a UI that runs on a fake clock. The usual
 * pattern is to drain() so pending work and layout are done, hand the event to the kit, then
 * drain() or advance() so its effects are there when the call returns. Keys are offered first to
 * an alert, sheet or menu holding the keyboard, then to the first responder. Drags differ: they
 * step the loop in the tracking mode and drain normally at the end. The kit's state is shared by
 * the whole process, so the constructor and the destructor both reset it.
 */
#include "platform/ui/testing/UIDriver.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "platform/base/Clock.h"
#include "platform/base/RunLoop.h"
#include "platform/device/DeviceProfile.h"
#include "platform/device/OtherApps.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Utf16.h"
#include "platform/testing/RunLoopDriver.h"
#include "platform/ui/base/TextMeasurer.h"
#include "platform/ui/graphics/PangoTextMeasurer.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/CAAnimation.h"
#include "platform/ui/kit/CALayer.h"
#include "platform/ui/kit/Renderer.h"
#include "platform/ui/kit/SKStoreProductViewController.h"
#include "platform/ui/kit/TouchDelivery.h"
#include "platform/ui/kit/UIActionSheet.h"
#include "platform/ui/kit/UIAlertView.h"
#include "platform/ui/kit/UIApplication.h"
#include "platform/ui/kit/UIDevice.h"
#include "platform/ui/kit/UIImagePickerController.h"
#include "platform/ui/kit/UIKeyViewLoop.h"
#include "platform/ui/kit/UIPickerView.h"
#include "platform/ui/kit/UIMenuController.h"
#include "platform/ui/kit/UINavigationBar.h"
#include "platform/ui/kit/UIScreen.h"
#include "platform/ui/kit/UIScrollView.h"
#include "platform/ui/kit/UITabBar.h"
#include "platform/ui/kit/UITextInput.h"
#include "platform/ui/kit/UITouch.h"
#include "platform/ui/kit/UIView.h"
#include "platform/ui/kit/UIViewAnimation.h"
#include "platform/ui/kit/UIWindow.h"
#include "platform/ui/kit/ViewPasses.h"

namespace pf {

// The loop driver is created in the initialiser, so the fake clock is in place before the resets
// run. Resetting here as well as in the destructor covers state left by code that ran without a
// driver.
UIDriver::UIDriver(Measurer measurer) : mLoop(std::make_unique<RunLoopDriver>()) {
    mLoop->setIdleGrace(0);
    ViewPasses::reset();
    UIViewAnimation::reset();
    CATransaction::reset();
    UIApplication::sharedApplication().reset();
    UIDevice::currentDevice().reset();
    UIRegisterTrackingRunLoopMode();
    if (measurer == Measurer::Pango) {
        TextMeasurer::setShared(PangoTextMeasurer::create());
    } else {
        // No shared measurer selects the fixed-advance one.
        TextMeasurer::setShared(nullptr);
    }
}

// The body runs before the members are destroyed, so mLoop is still alive while these resets drop
// windows and animations. Shared kit state that a test can change needs its reset here, or it
// leaks into the next test of the process.
UIDriver::~UIDriver() {
    UIViewAnimation::reset();
    CATransaction::reset();
    TouchDelivery::reset();
    UIApplication::sharedApplication().reset();
    OtherApps::removeAll();
    DeviceProfile::resetCurrent();
    ViewPasses::reset();
    UIDevice::currentDevice().reset();
    UIImage::clearNamedCache();
    TextMeasurer::setShared(nullptr);
    UINavigationBar::resetAppearance();
    UITabBar::setDidAddSubviewHook({});
    UIImagePickerController::resetSourceTypes();
}

double UIDriver::now() const {
    return mLoop->now();
}

// The order matters: callbacks run by the loop may ask for layout or display, and the flush
// afterwards carries that out before the test looks at the views.
void UIDriver::drain() {
    mLoop->drainMain();
    ViewPasses::flush();
}

void UIDriver::launch(std::shared_ptr<UIApplicationDelegate> delegate) {
    auto& app = UIApplication::sharedApplication();
    // The delegate must be set before launch(), as the launch callbacks go to it.
    app.setDelegate(std::move(delegate));
    app.launch();
    drain();
}

bool UIDriver::deliverDeviceToken(const std::string& bytes) {
    const bool delivered = UIApplication::sharedApplication().deliverDeviceToken(Data::create(bytes));
    drain();
    return delivered;
}

void UIDriver::deliverRemoteNotification(const std::shared_ptr<Dictionary>& userInfo) {
    UIApplication::sharedApplication().deliverRemoteNotification(userInfo);
    drain();
}

void UIDriver::advance(double seconds) {
    // Virtual time moves first; the drain then handles what became ready at the final moment.
    mLoop->advance(seconds);
    drain();
}

// Jumps from one fire date to the next, with the end fixed at the start. From 10 s with a horizon
// of 1 s and timers at 10.4 and 12, it advances to 10.4, drains, finds 12 beyond 11, moves on to
// 11 and answers false. A repeating timer keeps it going to the end and also gives false.
bool UIDriver::settle(double horizon) {
    double end = now() + horizon;
    mReport.clear();
    for (;;) {
        drain();
        double next = RunLoop::main()->nextFireDate();
        // A next fire date of kDistantFuture means that no timer is waiting.
        if (next >= kDistantFuture) {
            return true;
        }
        if (next > end) {
            // Written before the last advance, so the delay counts from the last stop: in the
            // example above, 1.6 s and not 1 s.
            mReport = "a timer is still pending " + std::to_string(next - now()) +
                      " s from now; view animations: " + std::to_string(UIViewAnimation::pendingCount()) +
                      "; layer animations: " + std::to_string(CALayer::runningAnimationCount());
            mLoop->advance(end - now());
            drain();
            return false;
        }
        // A timer already due may lie before now(); the clamp keeps time from running backwards.
        mLoop->advance(std::max(0.0, next - now()));
    }
}

UIView* UIDriver::touchDown(CGPoint point) {
    // Draining first lets the hit test see the finished layout, including views added by work
    // still queued.
    drain();
    UIView* hit = TouchDelivery::touchDown(point, now());
    drain();
    return hit;
}

void UIDriver::touchMove(CGPoint point) {
    TouchDelivery::touchMove(point, now());
    drain();
}

void UIDriver::touchUp(CGPoint point) {
    TouchDelivery::touchUp(point, now());
    drain();
}

// There is no advance() between down and up, so a timer started by the touch down, such as one for
// a long press, is not given time to fire.
UIView* UIDriver::tap(CGPoint point) {
    UIView* hit = touchDown(point);
    touchUp(point);
    return hit;
}

UIScrollView* UIDriver::wheel(CGPoint point, int notches, bool across) {
    // The notches go to one axis and the other gets 0.
    UIScrollView* moved = TouchDelivery::wheel(point, across ? notches : 0, across ? 0 : notches);
    drain();
    return moved;
}

void UIDriver::rotate(UIDeviceOrientation orientation) {
    drain();
    // The device must turn before the controllers are asked to follow, since they rotate to its
    // current orientation. The advance then carries the animation to its end.
    UIDevice::currentDevice().setOrientation(orientation);
    UIViewController::attemptRotationToDeviceOrientation();
    advance(kUIRotationDuration);
}

bool UIDriver::swipePage(UIPageViewController& pager, UIPageViewControllerNavigationDirection direction,
                         bool complete) {
    drain();
    // A refused swipe returns before any time has passed.
    if (!pager.swipe(direction, complete)) {
        return false;
    }
    advance(kUIPageTransitionDuration);
    return true;
}

namespace {

// The top-most presented controller of the given class in a shown window.
template <class T> std::shared_ptr<T> presentedOfClass() {
    std::shared_ptr<T> found;
    for (auto& window : UIApplication::sharedApplication().windows()) {
        if (window->isHidden() || !window->rootViewController()) {
            continue;
        }
        for (auto c = window->rootViewController(); c; c = c->presentedViewControllerRef()) {
            if (auto t = std::dynamic_pointer_cast<T>(c)) {
                // The search goes on after a match, so the controller presented deepest wins, and
                // a later window in windows() wins over an earlier one.
                found = t;
            }
        }
    }
    return found;
}

} // namespace

// ---- keyboard and text

UITextInput* UIDriver::textInput(const char* what) {
    drain();
    // The cast gives null both for no first responder and for one that takes no text, so the two
    // share one failure. `what` names the calling action in the message.
    auto* input = dynamic_cast<UITextInput*>(UIResponder::currentFirstResponder());
    if (!input) {
        ADD_FAILURE() << what << ": no text field or text view is first responder";
    }
    return input;
}

bool UIDriver::focus(UIView& view) {
    drain();
    bool took = view.becomeFirstResponder();
    drain();
    return took;
}

namespace {

// While an alert, a sheet or a menu holds the keyboard, a key goes to it as the desktop's keys do; answers whether it
// did (the loop then drained).
bool keyTakenByChoice(UIDriver& driver, UIChoiceView::Key key) {
    if (!UIChoiceView::takeKey(key)) {
        return false;
    }
    driver.drain();
    return true;
}

} // namespace

void UIDriver::type(const std::string& text) {
    // Who gets the key is worked out afresh for each character, because a character may move the
    // focus or bring up an alert that takes the rest. A line break counts as Return for a choice
    // and otherwise reaches insertText() like other characters. Without a text input it stops at
    // the first character, which gives one failure and not one per character.
    for (const auto& key : composedCharacters(text)) {
        if (keyTakenByChoice(*this, key == "\n" ? UIChoiceView::Key::Return : UIChoiceView::Key::Other)) {
            continue;
        }
        auto* input = textInput("type");
        if (!input) {
            return;
        }
        input->insertText(key);
        drain();
    }
}

void UIDriver::paste(const std::string& text) {
    // The whole text is offered to a choice as a single Other key, so a line break in it does not
    // press a default button.
    if (keyTakenByChoice(*this, UIChoiceView::Key::Other)) {
        return;
    }
    if (auto* input = textInput("paste")) {
        input->paste(text);
        drain();
    }
}

bool UIDriver::tab(bool backwards) {
    if (keyTakenByChoice(*this, UIChoiceView::Key::Other)) {
        return false;
    }
    bool moved = moveFocusToNextKeyView(backwards);
    drain();
    return moved;
}

void UIDriver::markText(const std::string& text) {
    if (keyTakenByChoice(*this, UIChoiceView::Key::Other)) {
        return;
    }
    if (auto* input = textInput("markText")) {
        // The caret is an empty range at the end, counted in UTF-16 units: a Latin letter followed
        // by an emoji outside the basic plane puts it at 3, not 2.
        input->setMarkedText(text, Range{utf16Length(text), 0});
        drain();
    }
}

void UIDriver::backspace() {
    if (keyTakenByChoice(*this, UIChoiceView::Key::Other)) {
        return;
    }
    if (auto* input = textInput("backspace")) {
        input->deleteBackward();
        drain();
    }
}

void UIDriver::pressReturn() {
    if (keyTakenByChoice(*this, UIChoiceView::Key::Return)) {
        return;
    }
    if (auto* input = textInput("pressReturn")) {
        input->pressReturn();
        drain();
    }
}

bool UIDriver::pressEscape() {
    // Drains before asking, so an alert still being brought up by queued work can take the key.
    drain();
    return keyTakenByChoice(*this, UIChoiceView::Key::Escape);
}

// ---- alerts, sheets, menu

UIDriver::AlertHandle UIDriver::alert() {
    drain();
    auto front = UIAlertView::frontAlert();
    if (!front) {
        ADD_FAILURE() << "alert: no alert shows";
    }
    // The handle is returned even when no alert shows; its tap() checks for null and records a
    // failure instead of dereferencing it.
    return {front, this};
}

void UIDriver::AlertHandle::tap(const std::string& title) {
    if (!alert) {
        ADD_FAILURE() << "alert().tap(\"" << title << "\"): no alert";
        return;
    }
    // With duplicate titles the first button wins. The drain after the click lets the dismissal
    // finish.
    for (long i = 0; i < alert->numberOfButtons(); ++i) {
        if (alert->buttonTitleAtIndex(i) == title) {
            alert->clickButtonAtIndex(i);
            driver->drain();
            return;
        }
    }
    ADD_FAILURE() << "alert '" << alert->title() << "' has no button \"" << title << "\"";
}

UIDriver::SheetHandle UIDriver::sheet() {
    drain();
    auto front = UIActionSheet::frontSheet();
    if (!front) {
        ADD_FAILURE() << "sheet: no action sheet shows";
    }
    return {front, this};
}

void UIDriver::SheetHandle::tap(long index) {
    // Valid indexes run from 0 to numberOfButtons() - 1; a handle without a sheet fails in the
    // same way.
    if (!sheet || index < 0 || index >= sheet->numberOfButtons()) {
        ADD_FAILURE() << "sheet().tap(" << index << "): no such button";
        return;
    }
    sheet->clickButtonAtIndex(index);
    driver->drain();
}

void UIDriver::SheetHandle::tap(const std::string& title) {
    if (sheet) {
        for (long i = 0; i < sheet->numberOfButtons(); ++i) {
            if (sheet->buttonTitleAtIndex(i) == title) {
                // Goes through the index version, which clicks and drains. A missing sheet falls
                // through to the failure below.
                tap(i);
                return;
            }
        }
    }
    ADD_FAILURE() << "sheet().tap(\"" << title << "\"): no such button";
}

UIDriver::MenuHandle UIDriver::menu() {
    drain();
    if (!UIMenuController::sharedMenuController().isMenuVisible()) {
        ADD_FAILURE() << "menu: the edit menu does not show";
        // The empty handle has a null driver, so it tests as false, lists no items, and its tap()
        // fails.
        return {};
    }
    return {this};
}

std::vector<std::string> UIDriver::MenuHandle::items() const {
    std::vector<std::string> titles;
    if (driver) {
        // Read from the shared controller at the time of the call, so the handle shows the menu as
        // it is now and not as it was when menu() returned.
        for (const auto& item : UIMenuController::sharedMenuController().visibleItems()) {
            titles.push_back(item.title);
        }
    }
    return titles;
}

void UIDriver::MenuHandle::tap(const std::string& title) {
    if (!driver || !UIMenuController::sharedMenuController().chooseItem(title)) {
        ADD_FAILURE() << "menu().tap(\"" << title << "\"): no such item";
        return;
    }
    driver->drain();
}

// ---- drags

namespace {

// One frame at 60 frames a second, in seconds.
constexpr double kTrackingTick = 1.0 / 60.0;

// Starts with the view itself, so a scroll view is its own answer, and otherwise takes the nearest
// one above. The shared pointer lets a Drag hold the scroll view weakly.
std::shared_ptr<UIScrollView> enclosingScrollView(UIView* view) {
    for (UIView* v = view; v; v = v->superview()) {
        if (auto* scroll = dynamic_cast<UIScrollView*>(v)) {
            return std::static_pointer_cast<UIScrollView>(scroll->shared_from_this());
        }
    }
    return nullptr;
}

} // namespace

bool UIDriver::pickImage(std::shared_ptr<const UIImage> image) {
    drain();
    // The shared pointer keeps the picker alive through the call and the drain, even if its
    // dismissal drops the other references.
    auto picker = presentedOfClass<UIImagePickerController>();
    if (!picker) {
        return false;
    }
    picker->pickImage(image);
    drain();
    return true;
}

bool UIDriver::cancelPicker() {
    drain();
    auto picker = presentedOfClass<UIImagePickerController>();
    if (!picker) {
        return false;
    }
    picker->cancel();
    drain();
    return true;
}

bool UIDriver::pickRow(UIPickerView& picker, long row, long component) {
    drain();
    // Searching the visible views for this very object by address is the test for being shown; a
    // picker in a hidden view is not found.
    if (findAll([&](const UIView& v) { return &v == &picker; }).empty()) {
        ADD_FAILURE() << "pickRow: the picker is not shown: " << picker.description();
        return false;
    }
    if (!picker.userSelectRow(row, component)) {
        ADD_FAILURE() << "pickRow: no row " << row << " in component " << component;
        return false;
    }
    advance(UIPickerView::kSelectionAnimationDuration);
    return true;
}

bool UIDriver::finishStoreView() {
    drain();
    auto store = presentedOfClass<SKStoreProductViewController>();
    if (!store) {
        return false;
    }
    store->finish();
    drain();
    return true;
}

void UIDriver::trackingStep() {
    mLoop->stepInMode(kTrackingTick, UITrackingRunLoopMode);
    // Flushes the passes directly, as drain() would also run the default-mode work that has to
    // wait during a drag.
    ViewPasses::flush();
}

UIDriver::Drag UIDriver::drag(UIView& view) {
    drain();
    CGRect b = view.bounds();
    // The middle of the bounds is in the view's own coordinates, so it is carried to the screen:
    // bounds of 100x40 at the origin give (50, 20) before the transform.
    CGPoint centre =
        CGPointApplyAffineTransform(CGPointMake(CGRectGetMidX(b), CGRectGetMidY(b)), view.transformToScreen());
    UIView* hit = TouchDelivery::touchDown(centre, now());
    ViewPasses::flush();
    if (!hit) {
        ADD_FAILURE() << "drag: no window under the centre of " << view.description();
    }
    // The view actually hit comes first, as it may lie in a scroll view nested inside the one
    // being dragged. If that finds none, the search starts from the view asked for.
    auto scroll = enclosingScrollView(hit);
    if (!scroll) {
        scroll = enclosingScrollView(&view);
    }
    return Drag(*this, centre, scroll);
}

UIDriver::Drag& UIDriver::Drag::to(CGFloat dx, CGFloat dy) {
    if (mReleased) {
        ADD_FAILURE() << "drag: to() after release()";
        return *this;
    }
    // The finger's step is an event of the step's pass in the tracking mode.
    CGPoint at = CGPointMake(mStart.x + dx, mStart.y + dy);
    // Queued for the tracking mode, so it runs inside the step that follows. The point is copied
    // into the closure, while the time is read when it runs.
    RunLoop::main()->perform([at] { TouchDelivery::touchMove(at, Clock::currentTime()); }, {UITrackingRunLoopMode});
    mDriver.trackingStep();
    ++mSteps;
    return *this;
}

void UIDriver::Drag::release(CGPoint velocity) {
    if (mReleased) {
        return;
    }
    mReleased = true;
    if (auto scroll = mScroll.lock()) {
        if (auto* pan = scroll->panGestureRecognizer()) {
            // Set before the touch up is delivered, because the lift is what starts the
            // deceleration.
            pan->setReleaseVelocity(velocity);
        }
    }
    auto touch = TouchDelivery::currentTouch();
    // Lifts where the finger last was, or at the start if no touch is being tracked.
    CGPoint at = touch ? touch->screenLocation() : mStart;
    RunLoop::main()->perform([at] { TouchDelivery::touchUp(at, Clock::currentTime()); }, {UITrackingRunLoopMode});
    mDriver.loop().drainMainInMode(UITrackingRunLoopMode);
    ViewPasses::flush();
    // Deceleration in whole ticks, at most a minute of them.
    for (int i = 0; i < 3600; ++i) {
        auto scroll = mScroll.lock();
        if (!scroll || (!scroll->isDecelerating() && !scroll->isScrollAnimating())) {
            break;
        }
        // Drops this reference before the step, so the loop does not keep the scroll view alive.
        // If the step releases it, the next lock() gives null and the loop ends.
        scroll.reset();
        mDriver.trackingStep();
        ++mSteps;
    }
    // Default-mode work held back during the drag gets its turn here.
    mDriver.drain();
}

void UIDriver::zoom(UIScrollView& scroll, CGFloat scale) {
    drain();
    scroll.pinchToScale(scale);
    drain();
}

std::string UIDriver::shotsDirectory() {
    const char* dir = std::getenv("KM_UI_SHOTS");
    // A variable that is set but empty counts as not set.
    return dir && *dir ? dir : "";
}

std::shared_ptr<Data> UIDriver::screenshot(const std::string& name, double scale) {
    drain();
    // A scale of 0 or less means the screen's own.
    auto image = Renderer::render(CGFloat(scale > 0 ? scale : UIScreen::mainScreen().scale()));
    auto png = UIImagePNGRepresentation(image);
    std::string dir = shotsDirectory();
    // The file is a by-product: the PNG is returned whether or not a folder is set, and a failed
    // write is not reported.
    if (png && !dir.empty()) {
        std::string test = "test";
        if (auto* info = ::testing::UnitTest::GetInstance()->current_test_info()) {
            test = std::string(info->test_suite_name()) + "." + info->name();
        }
        std::ofstream out(dir + "/" + test + "-" + name + ".png", std::ios::binary);
        out.write(reinterpret_cast<const char*>(png->bytes()), std::streamsize(png->length()));
    }
    return png;
}

} // namespace pf
