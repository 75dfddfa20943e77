#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/base/CGGeometry.h"

namespace pf {

class UIApplication;
class UIImage;

// The application on a desktop: one window showing the window stack, with the pointer as one finger and the
// keyboard typing into the first responder.
//
// Frames: at the end of a main run-loop pass in which a view or a layer changed (and no layout or display pass is
// still pending), the shown windows are rendered by Renderer at the window's scale and presented through a
// streaming texture. Nothing is rendered while nothing changes. The loop sleeps on the display connection's
// descriptor and on a source that events pushed from other threads signal: no polling.
//
// Input: the left button is a finger (points divided by the window scale, mapped back through the fit of the
// picture when the window was resized by someone else); the window losing the focus cancels the touch; a wheel
// notch scrolls the scroll view under the pointer by 40 points as a short drag would (TouchDelivery::wheel). Text
// input (UTF-8, ill-formed sequences dropped) and input-method compositions go to the first responder that takes
// text; Backspace, Return, Escape (resigns), Tab / Shift+Tab (the next / previous field of the window,
// UIKeyViewLoop), Left / Right / Home / End (the caret; with Shift the selection, UITextInput::moveCaret), Ctrl+A
// (selects the whole text), Ctrl+C / Ctrl+X / Ctrl+V (copy, cut and paste through the general pasteboard and the
// desktop clipboard; Ctrl+C with nothing selected copies the whole text), Ctrl+Left / Ctrl+Right (the device turns, the
// window takes the turned size). Other keys are ignored. While an alert or an action sheet shows, the keyboard is
// its own (UIChoiceView::takeKey): Return takes its default button, Escape its cancel button (or closes a question
// whose Escape chooses nothing), and every other key and all typed text go nowhere, so the field behind it keeps its
// text, selection and focus. The pointer reaches only the alert, whose window lies over every other.
//
// Life cycle: minimized, the application resigns active and enters the background; restored, it comes back.
// Closing the window, the window destroyed by another client, SIGINT and SIGTERM end the run (status 0); a lost
// display ends it with status 1.
//
// Every event that has reached the process is handled before the loop sleeps: what the display library read from
// the connection while a frame was presented is handled in a pass of its own right after it.
class DesktopDisplay {
public:
    struct Options {
        // 1 or 2; 0 picks 2 when the display is at least 1200 pixels high, else 1.
        int scale = 0;
        // Tests may keep the window off the screen's focus; the program shows it.
        bool shown = true;
    };
    // Opens the window (SDL's video subsystem first). Null, with the reason in `error`, when no display opens.
    static std::unique_ptr<DesktopDisplay> open(const Options& options, std::string* error);
    // The display whose window is open (one at a time), or null.
    static DesktopDisplay* current();
    ~DesktopDisplay();
    DesktopDisplay(const DesktopDisplay&) = delete;
    DesktopDisplay& operator=(const DesktopDisplay&) = delete;

    // Starts listening on the main run loop: the display's descriptor, the cross-thread event source, the
    // end-of-pass observer that handles the queued events and presents frames, and the SIGINT / SIGTERM handlers.
    void attach();
    void detach();

    // Called once when the run should end: 0 (closed, a signal), 1 (the display was lost, with why).
    std::function<void(int status, const std::string& why)> onEnd;

    // Handles every event in the queue now (the end-of-pass observer does it on its own).
    void handleEvents();
    // Renders and presents the windows when something changed since the last frame; answers whether it did.
    bool presentIfChanged();

    int scale() const { return mScale; }
    std::uint32_t windowID() const;
    // Frames rendered and presented so far.
    std::uint64_t framesPresented() const { return mFrames; }
    // The picture of the last frame, as Renderer made it.
    std::shared_ptr<const UIImage> lastPicture() const { return mLastPicture; }
    // Seconds the last frame's render and present (the texture's update, the copy and the present) took (real
    // time).
    double lastRenderSeconds() const { return mRenderSeconds; }
    double lastPresentSeconds() const { return mPresentSeconds; }
    // KM_DISPLAY_FRAMES (a folder, for tests that drive the program from outside): each presented picture is written
    // there as frame.png, and "state" says "<frames presented> rest" once the app has come to rest after the last of
    // them, "<frames presented> busy" otherwise (each file replaced whole). At rest: at the end of a main-loop pass
    // nothing is left to draw or handle, no timer of the main loop is due within kRestHorizon seconds of the clock
    // (an animation's steps and completion, a delayed change), and the rest check, when set, agrees. A frame is
    // presented only after the state has stopped saying rest, so the frame.png read between two equal readings of a
    // "rest" state is the picture of that frame.
    static constexpr double kRestHorizon = 1.0;
    // What the program adds to "at rest" (work the display cannot see: pictures on their way). Main thread.
    static void setRestCheck(std::function<bool()> check);

    // The window's pixels read back from the renderer (0xAARRGGBB, rows of width); false when it fails.
    bool readPixels(std::vector<std::uint32_t>& pixels, int& width, int& height);
    // The window's size in pixels.
    void windowSize(int& width, int& height) const;
    // A window point (pixels) as a screen point (points), through the picture's fit and turn.
    CGPoint screenPointForWindowPoint(double x, double y) const;

    // The host of UIApplicationMain: "--scale 1|2" read from the arguments; no display: one line on the standard
    // error naming the headless tour and status 2, the application not launched. Otherwise launches, runs the main
    // loop until the run ends, runs will-terminate (the stored state is written) and answers the status.
    static int runApplication(int argc, char** argv, UIApplication& application);
    // For a program: opens the window the arguments ask for, before anything else starts, and installs
    // runApplication (which then uses it) as UIApplicationMain's host. No display: the line, and 2 (the program
    // ends with it, having written nothing); otherwise 0.
    static int install(int argc, char** argv);

    struct Impl;

private:
    DesktopDisplay();
    void end(int status, const std::string& why);
    void handleEvent(const void* event);
    // Whether events wait in SDL's queue, the display library's, or the pushed ones (read without waiting).
    bool eventsQueued();
    // Another client destroyed the window: the run ends as a close ends it.
    void windowGone();
    void present(bool render);
    void layoutPicture();
    // KM_DISPLAY_FRAMES: the state file, when it changes.
    void writeState(bool rest);
    bool atRest();

    std::unique_ptr<Impl> d;
    int mScale = 1;
    std::uint64_t mFrames = 0;
    std::shared_ptr<const UIImage> mLastPicture;
    double mRenderSeconds = 0;
    double mPresentSeconds = 0;
};

} // namespace pf
