#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/base/CGGeometry.h"
#include "platform/ui/kit/UIDevice.h"
#include "platform/ui/kit/UIPageViewController.h"

namespace pf {

class Data;
class Dictionary;
class RunLoopDriver;
class UIActionSheet;
class UIAlertView;
class UIApplicationDelegate;
class UIImage;
class UIPickerView;
class UITextInput;
class UIScrollView;
class UIView;

// Drives the headless UI of a test in virtual time. It owns a RunLoopDriver (this thread becomes the main thread,
// with a fake clock), installs the Pango measurer over the pinned fonts (or the fixed-advance one when asked), and
// on destruction resets the application, its windows and key window, the view passes, the device orientation, the
// named-image cache and the shared measurer, so tests sharing a process start clean.
class UIDriver {
public:
    enum class Measurer { Pango, Fixed };
    explicit UIDriver(Measurer measurer = Measurer::Pango);
    ~UIDriver();
    UIDriver(const UIDriver&) = delete;
    UIDriver& operator=(const UIDriver&) = delete;

    RunLoopDriver& loop() { return *mLoop; }
    double now() const;

    // Sets the delegate and launches: didFinishLaunching, then didBecomeActive, each followed by its notification;
    // then the passes run.
    void launch(std::shared_ptr<UIApplicationDelegate> delegate);
    // The push service's answer to the app's registration: the delegate gets the token (the bytes as they are),
    // then the loop drains. Answers false, delivering nothing, when the app has not registered.
    bool deliverDeviceToken(const std::string& bytes);
    // A remote notification with this payload reaches the delegate in the application's current state (resign
    // active or enter the background first for the other states); then the loop drains.
    void deliverRemoteNotification(const std::shared_ptr<Dictionary>& userInfo);
    // Moves virtual time, running every timer at its own time; layout and display are flushed after each step.
    void advance(double seconds);
    // Runs until no one-shot work (a timer, a delayed perform, a pending pass) is due within `horizon` seconds of
    // virtual time. Answers false, and lists what is left in lastReport(), when work is still pending there.
    bool settle(double horizon);
    const std::string& lastReport() const { return mReport; }
    // Runs the main run loop until nothing is ready, then flushes the passes.
    void drain();

    // A finger at a screen point: down, then up at the same place. Answers the view hit (null: no window there).
    UIView* tap(CGPoint point);
    UIView* touchDown(CGPoint point);
    void touchMove(CGPoint point);
    void touchUp(CGPoint point);

    // The pointer's wheel over a screen point turned by notches (positive: away from the person, the content moves
    // down; `across`: the horizontal wheel), as the desktop window delivers it (TouchDelivery::wheel); then the loop
    // drains. Answers the scroll view moved (null: none).
    UIScrollView* wheel(CGPoint point, int notches, bool across = false);

    // Turns the device: its orientation changes (with its notification while generating them) and the windows'
    // controllers follow where they agree; runs through the 0.4 s rotation.
    void rotate(UIDeviceOrientation orientation);
    // A swipe on the pager toward the direction, completed or let go; runs through the page turn. Answers whether
    // a swipe took place (there is a page that way).
    bool swipePage(UIPageViewController& pager, UIPageViewControllerNavigationDirection direction, bool complete);
    // The image picker shown (presented in a shown window) picks the image, or is cancelled. Answers false when no
    // picker is shown.
    bool pickImage(std::shared_ptr<const UIImage> image);
    bool cancelPicker();
    // A person turns the picker's wheel to the row: the wheel moves there and its delegate is told, then the move
    // runs through. Answers false (a test failure) when the picker is not shown or has no such row.
    bool pickRow(UIPickerView& picker, long row, long component);
    // The store's product page shown is closed by its Done. Answers false when none is shown.
    bool finishStoreView();

    // ---- keyboard and text: keys go to the first responder, which must take text (a failure otherwise). While an
    // alert, an action sheet or a menu holds the keyboard, they go to it as the desktop's do (UIChoiceView::takeKey):
    // a line break or pressReturn() takes its default button, pressEscape() its cancel (or closes it, choosing
    // nothing, where the choice says so), the rest (Tab included) goes nowhere.
    // Makes the view first responder, as a tap on it would; answers whether it took the focus.
    bool focus(UIView& view);
    // Types the text one composed character at a time; a line break presses return.
    void type(const std::string& text);
    // Pastes the text as one change.
    void paste(const std::string& text);
    // An input method's composition: the text becomes the marked text, the caret at its end.
    void markText(const std::string& text);
    void backspace();
    void pressReturn();
    // Escape to what holds the keyboard; answers false, doing nothing, when nothing does.
    bool pressEscape();
    // The desktop's Tab (Shift+Tab with `backwards`): the focus moves to the window's next (previous) field. Needs
    // no field focused; answers whether another field took the focus.
    bool tab(bool backwards = false);

    // ---- alerts, action sheets and the edit menu
    // The alert in front. tap(title) taps its button of that title (a failure when there is none), then lets the
    // dismissal complete (the next pass).
    struct AlertHandle {
        std::shared_ptr<UIAlertView> alert;
        UIDriver* driver = nullptr;
        void tap(const std::string& title);
        explicit operator bool() const { return alert != nullptr; }
    };
    AlertHandle alert();
    // The action sheet shown last; tap by index or by title.
    struct SheetHandle {
        std::shared_ptr<UIActionSheet> sheet;
        UIDriver* driver = nullptr;
        void tap(long index);
        void tap(const std::string& title);
        explicit operator bool() const { return sheet != nullptr; }
    };
    SheetHandle sheet();
    // The edit menu while it shows: the titles it offers, and a tap on one.
    struct MenuHandle {
        UIDriver* driver = nullptr;
        std::vector<std::string> items() const;
        void tap(const std::string& title);
        explicit operator bool() const { return driver != nullptr; }
    };
    MenuHandle menu();

    // A finger dragging a view: it comes down at the view's centre, each to() moves it to (dx, dy) from there (one
    // step: +1/60 s, then a pass of the main loop in the tracking mode that delivers the move, so the scroll
    // events run in that mode), and release() lifts it (in the tracking mode too) with the given velocity
    // (points per second) given to the scroll view under it, then pumps its deceleration tick by tick (+1/60 s
    // each) until it rests. Default-mode timers and connections wait during all of it. The driver pumps the loop
    // itself: no run loop runs nested inside these calls.
    class Drag {
    public:
        Drag& to(CGFloat dx, CGFloat dy);
        void release(CGPoint velocity = CGPointZero);
        // Steps taken so far (to() calls, then deceleration ticks).
        int steps() const { return mSteps; }

    private:
        friend class UIDriver;
        Drag(UIDriver& driver, CGPoint start, std::weak_ptr<UIScrollView> scroll)
            : mDriver(driver), mStart(start), mScroll(std::move(scroll)) {}
        UIDriver& mDriver;
        CGPoint mStart;
        std::weak_ptr<UIScrollView> mScroll;
        int mSteps = 0;
        bool mReleased = false;
    };
    Drag drag(UIView& view);
    // A pinch on the scroll view ending at `scale` (the scroll view keeps it within its limits).
    void zoom(UIScrollView& scroll, CGFloat scale);
    // One tracking-mode step of 1/60 s (the passes are flushed after it).
    void trackingStep();

    // The PNG of the window stack at the screen scale (or the given one). When KM_UI_SHOTS names a directory, the
    // picture is also written there as "<test>-<name>.png".
    std::shared_ptr<Data> screenshot(const std::string& name, double scale = 0);
    // The directory screenshots are written to; empty when KM_UI_SHOTS is not set.
    static std::string shotsDirectory();

    // ---- finding views (UIDriverFinders.cpp)
    // Only visible views count: in a shown window, with no hidden or transparent (alpha < 0.01) view above them. A
    // finder wants exactly one match (inside `scope` when given, the scope itself included); otherwise it fails the
    // test, printing what it looked for and the view tree, and answers null.
    using ViewPredicate = std::function<bool(const UIView&)>;
    // By the text a person sees: a label's text, a button's title for its current state.
    UIView* findText(const std::string& text, const UIView* scope = nullptr);
    UIView* findTag(long tag, const UIView* scope = nullptr);
    // By class name as the view reports it (className()).
    UIView* findClass(const std::string& className, const UIView* scope = nullptr);
    UIView* findWhere(const ViewPredicate& predicate, const std::string& what, const UIView* scope = nullptr);
    template <class T> T* find(const UIView* scope = nullptr) {
        return dynamic_cast<T*>(findWhere([](const UIView& v) { return dynamic_cast<const T*>(&v) != nullptr; },
                                          "a view of the class", scope));
    }
    // Every visible match, in tree order (windows back to front).
    std::vector<UIView*> findAll(const ViewPredicate& predicate, const UIView* scope = nullptr);
    // The visible text of a view ("" for none).
    static std::string visibleText(const UIView& view);
    // The windows and their views as text: one line per view, indented by depth, with its class, frame rounded to
    // whole points, hidden and alpha when they matter, and its text.
    std::string describe();
    // Taps the centre of the view; fails the test (and taps nothing) when that point hits a view outside it.
    UIView* tap(const UIView& view);
    // Moves virtual time from timer to timer until the predicate holds (answers true) or `horizon` seconds passed.
    bool waitFor(const std::function<bool()>& predicate, double horizon);

private:
    // The first responder as a text input; a test failure (and null) when there is none.
    UITextInput* textInput(const char* what);

    std::unique_ptr<RunLoopDriver> mLoop;
    std::string mReport;
};

} // namespace pf
