#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/base/CGGeometry.h"
#include "platform/ui/kit/UIDevice.h"
#include "platform/ui/kit/UIPageViewController.h"

namespace pf {

class Data;
class RunLoopDriver;
class UIApplicationDelegate;
class UIImage;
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
    // The store's product page shown is closed by its Done. Answers false when none is shown.
    bool finishStoreView();

    // The PNG of the window stack at the screen scale (or the given one). When KM_UI_SHOTS names a directory, the
    // picture is also written there as "<test>-<name>.png".
    std::shared_ptr<Data> screenshot(const std::string& name, double scale = 0);
    // The directory screenshots are written to; empty when KM_UI_SHOTS is not set.
    static std::string shotsDirectory();

private:
    std::unique_ptr<RunLoopDriver> mLoop;
    std::string mReport;
};

} // namespace pf
