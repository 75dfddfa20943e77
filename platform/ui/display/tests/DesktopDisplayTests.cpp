// The desktop window under an X server (the tests run under xvfb-run): events are pushed into SDL's queue and the
// main run loop handles them as the program's would.
#include <SDL.h>
#include <gtest/gtest.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/Clock.h"
#include "platform/base/RunLoop.h"
#include "platform/device/Pasteboard.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/testing/ProcessSleep.h"
#include "platform/testing/RealTimeWait.h"
#include "platform/testing/TempHome.h"
#include "platform/ui/base/UINotifications.h"
#include "platform/ui/display/DesktopDisplay.h"
#include "platform/ui/graphics/CGImage.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/CALayer.h"
#include "platform/ui/kit/MainThreadCheck.h"
#include "platform/ui/kit/Renderer.h"
#include "platform/ui/kit/UIActionSheet.h"
#include "platform/ui/kit/UIAlertView.h"
#include "platform/ui/kit/UIApplication.h"
#include "platform/ui/kit/UIButton.h"
#include "platform/ui/kit/UIDevice.h"
#include "platform/ui/kit/UIPageViewController.h"
#include "platform/ui/kit/UIScreen.h"
#include "platform/ui/kit/UIScrollView.h"
#include "platform/ui/kit/UITableView.h"
#include "platform/ui/kit/UITableViewCell.h"
#include "platform/ui/kit/UITextField.h"
#include "platform/ui/kit/UIViewController.h"
#include "platform/ui/kit/UIWindow.h"
#include "platform/ui/testing/UIDriver.h"

namespace pf {
namespace testing_x {
unsigned long xWindowOf(std::uint32_t sdlWindowId);
bool sendCloseRequest(unsigned long window);
bool destroyWindow(unsigned long window);
bool waitForInput(std::uint32_t sdlWindowId, double seconds);
void* watchMaps();
std::vector<unsigned long> mappedSince(void* watch);
void endWatch(void* watch);
} // namespace testing_x

namespace {

// The program's run loop has launched the app and gone to sleep with nothing to do.
bool launchedAndAsleep(const std::atomic<bool>& launched) {
    return launched.load() && RunLoop::main()->isIdle();
}

class Rows : public UITableViewDataSource {
public:
    long tableViewNumberOfRowsInSection(UITableView&, long) override { return 100; }
    std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& table, const NSIndexPath&) override {
        auto cell = table.dequeueReusableCellWithIdentifier("row");
        return cell ? cell : UITableViewCell::create(UITableViewCellStyleDefault, "row");
    }
};

class ScrollLog : public UITableViewDelegate {
public:
    std::vector<std::string> log;
    void scrollViewWillBeginDragging(UIScrollView&) override { log.push_back("willBeginDragging"); }
    void scrollViewDidScroll(UIScrollView& s) override {
        log.push_back("scroll " + std::to_string(static_cast<int>(s.contentOffset().y)));
    }
    void scrollViewWillEndDraggingWithVelocityTargetContentOffset(UIScrollView&, CGPoint, CGPoint*) override {
        log.push_back("willEndDragging");
    }
    void scrollViewDidEndDraggingWillDecelerate(UIScrollView&, bool decelerate) override {
        log.push_back(decelerate ? "didEndDragging decelerate" : "didEndDragging");
    }
};

class TraceView : public UIView {
public:
    std::vector<std::string>* trace = nullptr;
    void touchesBegan(UITouch&, UIEvent*) override { trace->push_back("began"); }
    void touchesMoved(UITouch&, UIEvent*) override { trace->push_back("moved"); }
    void touchesEnded(UITouch&, UIEvent*) override { trace->push_back("ended"); }
    void touchesCancelled(UITouch&, UIEvent*) override { trace->push_back("cancelled"); }
};

class Delegate : public UIApplicationDelegate {
public:
    std::vector<std::string>* trace = nullptr;
    std::atomic<bool>* launched = nullptr;
    bool applicationDidFinishLaunchingWithOptions(UIApplication&, const std::shared_ptr<Dictionary>&) override {
        trace->push_back("launched");
        if (launched) {
            launched->store(true);
        }
        return true;
    }
    void applicationWillTerminate(UIApplication&) override { trace->push_back("willTerminate"); }
};

double threadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

struct DisplayFixture {
    TempHome home;
    UIDriver driver{UIDriver::Measurer::Fixed};
    std::shared_ptr<UIWindow> window = UIWindow::create<UIWindow>(UIScreen::mainScreen().bounds());
    std::unique_ptr<DesktopDisplay> display;

    explicit DisplayFixture(int scale = 2) {
        window->setBackgroundColor(UIColor::whiteColor());
        window->makeKeyAndVisible();
        DesktopDisplay::Options options;
        options.scale = scale;
        std::string error;
        display = DesktopDisplay::open(options, &error);
        EXPECT_TRUE(display) << error;
        if (display) {
            display->attach();
        }
        pump();
    }
    ~DisplayFixture() { display.reset(); }

    // Runs the main loop as the program does: whole passes, each ending with the display's observer.
    void pump() {
        driver.drain();
        for (int i = 0; i < 4; ++i) {
            RunLoop::main()->runMode(kDefaultRunLoopMode, kDistantPast, false);
        }
    }
    void push(SDL_Event e) {
        SDL_PushEvent(&e);
        pump();
    }
    void mouse(Uint32 type, int x, int y, Uint32 window = 0) {
        SDL_Event e{};
        e.type = type;
        if (type == SDL_MOUSEMOTION) {
            e.motion.windowID = window ? window : display->windowID();
            e.motion.x = x;
            e.motion.y = y;
            e.motion.state = SDL_BUTTON_LMASK;
        } else {
            e.button.windowID = window ? window : display->windowID();
            e.button.button = SDL_BUTTON_LEFT;
            e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
            e.button.clicks = 1;
            e.button.x = x;
            e.button.y = y;
        }
        push(e);
    }
    void windowEvent(Uint8 what, Uint32 window = 0) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = window ? window : display->windowID();
        e.window.event = what;
        push(e);
    }
    void wheel(int x, int y, int notches) {
        SDL_Event e{};
        e.type = SDL_MOUSEWHEEL;
        e.wheel.windowID = display->windowID();
        e.wheel.y = notches;
        e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
        e.wheel.mouseX = x;
        e.wheel.mouseY = y;
        push(e);
    }
    void text(const std::string& bytes) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        e.text.windowID = display->windowID();
        std::snprintf(e.text.text, sizeof e.text.text, "%s", bytes.c_str());
        push(e);
    }
    void key(SDL_Keycode sym, Uint16 mod = KMOD_NONE) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.windowID = display->windowID();
        e.key.state = SDL_PRESSED;
        e.key.keysym.sym = sym;
        e.key.keysym.scancode = SDL_GetScancodeFromKey(sym);
        e.key.keysym.mod = mod;
        push(e);
    }
};

// The program's whole run, as main() makes it: a home, the app with a delegate that traces its launch and end, and
// DesktopDisplay::runApplication with the given arguments after the program's name.
struct ProgramRun {
    TempHome home;
    UIDriver driver{UIDriver::Measurer::Fixed};
    std::vector<std::string> trace;
    std::atomic<bool> launched{false};
    std::shared_ptr<Delegate> delegate = std::make_shared<Delegate>();
    UIApplication& app = UIApplication::sharedApplication();

    ProgramRun() {
        delegate->trace = &trace;
        delegate->launched = &launched;
        app.setDelegate(delegate);
    }
    int run(std::vector<std::string> args) {
        args.insert(args.begin(), "app");
        std::vector<char*> argv;
        for (auto& arg : args) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        // The test driver's idle watch (which wakes the main loop whenever a loop goes to sleep) is off meanwhile:
        // the program has none, and its loop sleeps when it has nothing to do.
        RunLoop::setIdleWatcher(nullptr);
        const int status = DesktopDisplay::runApplication(int(args.size()), argv.data(), app);
        RunLoop::setIdleWatcher(RunLoop::main());
        return status;
    }
};

std::shared_ptr<UITextField> field(DisplayFixture& fx) {
    auto f = UIView::create<UITextField>(CGRectMake(10, 100, 300, 31));
    fx.window->addSubview(f);
    f->becomeFirstResponder();
    fx.pump();
    return f;
}

// A table of the rows in the window, its scrolls told to the delegate (both kept by the caller).
std::shared_ptr<UITableView> tableOfRows(DisplayFixture& fx, CGRect frame, const std::shared_ptr<Rows>& rows,
                                         const std::shared_ptr<UITableViewDelegate>& delegate) {
    auto table = UITableView::create(frame, UITableViewStylePlain);
    table->setDataSource(rows);
    table->setDelegate(delegate);
    fx.window->addSubview(table);
    return table;
}

TEST(DesktopDisplay, WindowIsTheScreenTimesTheScale) {
    for (int scale : {1, 2}) {
        SCOPED_TRACE(scale);
        DisplayFixture fx(scale);
        ASSERT_TRUE(fx.display);
        int w = 0, h = 0;
        fx.display->windowSize(w, h);
        CGSize points = UIScreen::mainScreen().bounds().size;
        EXPECT_EQ(w, int(points.width) * scale);
        EXPECT_EQ(h, int(points.height) * scale);
    }
}

// The window shows once, as the window the program keeps: a client that takes the program's window as soon as one
// shows (a script that then asks it to close, a window manager) never gets one that goes away at once.
TEST(DesktopDisplay, TheOnlyWindowShownIsTheOneKept) {
    std::unique_ptr<void, void (*)(void*)> watch(testing_x::watchMaps(), testing_x::endWatch);
    ASSERT_TRUE(watch);
    DisplayFixture fx;
    ASSERT_TRUE(fx.display);
    EXPECT_EQ(testing_x::mappedSince(watch.get()),
              std::vector<unsigned long>{testing_x::xWindowOf(fx.display->windowID())});
}

TEST(DesktopDisplay, ClickSendsTheButtonsActionOnce) {
    DisplayFixture fx;
    ASSERT_TRUE(fx.display);
    auto button = UIButton::buttonWithType(UIButtonTypeRoundedRect);
    button->setFrame(CGRectMake(20, 20, 100, 40));
    button->setTitle("OK", UIControlStateNormal);
    fx.window->addSubview(button);
    int actions = 0;
    button->addAction([&](UIControl&, UIEvent*) { ++actions; }, UIControlEventTouchUpInside);
    fx.pump();
    // (70, 40) points at scale 2.
    fx.mouse(SDL_MOUSEBUTTONDOWN, 140, 80);
    EXPECT_EQ(actions, 0);
    fx.mouse(SDL_MOUSEBUTTONUP, 140, 80);
    EXPECT_EQ(actions, 1);
    // A release with no press, and a press outside the button: nothing more.
    fx.mouse(SDL_MOUSEBUTTONUP, 140, 80);
    fx.mouse(SDL_MOUSEBUTTONDOWN, 600, 1000);
    fx.mouse(SDL_MOUSEBUTTONUP, 600, 1000);
    EXPECT_EQ(actions, 1);
}

TEST(DesktopDisplay, DragAndWheelScrollATable) {
    DisplayFixture fx;
    ASSERT_TRUE(fx.display);
    auto rows = std::make_shared<Rows>();
    auto log = std::make_shared<ScrollLog>();
    auto table = tableOfRows(fx, CGRectMake(0, 20, 320, 400), rows, log);
    fx.pump();
    // 100 pixels up at scale 2: 50 points.
    fx.mouse(SDL_MOUSEBUTTONDOWN, 300, 600);
    fx.mouse(SDL_MOUSEMOTION, 300, 550);
    fx.mouse(SDL_MOUSEMOTION, 300, 500);
    fx.mouse(SDL_MOUSEBUTTONUP, 300, 500);
    fx.driver.settle(5);
    EXPECT_FLOAT_EQ(table->contentOffset().y, 50);
    // One notch toward the user: 40 points further, as a short drag without deceleration.
    log->log.clear();
    fx.wheel(300, 500, -1);
    EXPECT_FLOAT_EQ(table->contentOffset().y, 90);
    EXPECT_EQ(log->log,
              (std::vector<std::string>{"willBeginDragging", "scroll 90", "willEndDragging", "didEndDragging"}));
    // Back up past the top: the list gives 10 points past it and springs back, as under a finger.
    fx.wheel(300, 500, 5);
    EXPECT_FLOAT_EQ(table->contentOffset().y, -10);
    fx.driver.settle(5);
    EXPECT_FLOAT_EQ(table->contentOffset().y, 0);
    // A wheel over no scroll view moves nothing.
    fx.wheel(300, 1100, -1);
    EXPECT_FLOAT_EQ(table->contentOffset().y, 0);
}

TEST(DesktopDisplay, TypedTextBackspaceAndPaste) {
    DisplayFixture fx;
    ASSERT_TRUE(fx.display);
    auto f = field(fx);
    fx.text("ab");
    fx.text("中文");
    EXPECT_EQ(f->text(), "ab中文");
    fx.key(SDLK_BACKSPACE);
    EXPECT_EQ(f->text(), "ab中");
    fx.text("\xF0\x9F\x98\x80"); // one character beyond the basic plane: a surrogate pair
    EXPECT_EQ(f->text(), "ab中\xF0\x9F\x98\x80");
    fx.key(SDLK_BACKSPACE);
    EXPECT_EQ(f->text(), "ab中");
    // Ctrl+V: the desktop clipboard's text, as one change; it lands on the general pasteboard too.
    ASSERT_EQ(SDL_SetClipboardText("xyz"), 0);
    fx.key(SDLK_v, KMOD_LCTRL);
    EXPECT_EQ(f->text(), "ab中xyz");
    auto data = Pasteboard::generalPasteboard()->dataForPasteboardType("public.utf8-plain-text");
    ASSERT_TRUE(data);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data->bytes()), data->length()), "xyz");
    // Ctrl+C: the text goes to the desktop clipboard.
    SDL_SetClipboardText("");
    fx.key(SDLK_c, KMOD_RCTRL);
    char* clip = SDL_GetClipboardText();
    EXPECT_STREQ(clip, "ab中xyz");
    SDL_free(clip);
    // An input method's composition is marked text, committed by the text that follows it.
    SDL_Event edit{};
    edit.type = SDL_TEXTEDITING;
    edit.edit.windowID = fx.display->windowID();
    std::snprintf(edit.edit.text, sizeof edit.edit.text, "%s", "ni");
    edit.edit.start = 2;
    fx.push(edit);
    ASSERT_TRUE(f->markedTextRange());
    EXPECT_EQ(f->text(), "ab中xyzni");
    fx.text("你");
    EXPECT_FALSE(f->markedTextRange());
    EXPECT_EQ(f->text(), "ab中xyz你");
    // Escape resigns the first responder; typing then goes nowhere.
    fx.key(SDLK_ESCAPE);
    EXPECT_FALSE(f->isFirstResponder());
    fx.text("q");
    EXPECT_EQ(f->text(), "ab中xyz你");
}

TEST(DesktopDisplay, FocusLostMidDragCancelsTheTouch) {
    DisplayFixture fx;
    ASSERT_TRUE(fx.display);
    std::vector<std::string> trace;
    auto view = UIView::create<TraceView>(CGRectMake(0, 0, 320, 300));
    view->trace = &trace;
    fx.window->addSubview(view);
    fx.pump();
    fx.mouse(SDL_MOUSEBUTTONDOWN, 100, 100);
    fx.mouse(SDL_MOUSEMOTION, 100, 200);
    fx.windowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    // The release that follows belongs to no touch.
    fx.mouse(SDL_MOUSEMOTION, 100, 250);
    fx.mouse(SDL_MOUSEBUTTONUP, 100, 250);
    EXPECT_EQ(trace, (std::vector<std::string>{"began", "moved", "cancelled"}));
}

TEST(DesktopDisplay, OneFrameAfterAChangeEqualToTheRenderersPicture) {
    DisplayFixture fx;
    ASSERT_TRUE(fx.display);
    auto box = UIView::create(CGRectMake(40, 60, 120, 80));
    box->setBackgroundColor(UIColor::colorWithRed(0.2f, 0.4f, 0.8f, 1));
    fx.window->addSubview(box);
    fx.pump();
    auto before = fx.display->framesPresented();
    box->setBackgroundColor(UIColor::colorWithRed(0.9f, 0.1f, 0.1f, 1));
    fx.pump();
    EXPECT_EQ(fx.display->framesPresented(), before + 1);
    fx.pump();
    EXPECT_EQ(fx.display->framesPresented(), before + 1);

    std::vector<uint32_t> pixels;
    int w = 0, h = 0;
    ASSERT_TRUE(fx.display->readPixels(pixels, w, h));
    auto picture = Renderer::render(2)->CGImage();
    ASSERT_EQ(w, picture->width());
    ASSERT_EQ(h, picture->height());
    long differing = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if ((pixels[size_t(y) * w + x] & 0xFFFFFF) != (picture->pixel(x, y) & 0xFFFFFF)) {
                ++differing;
            }
        }
    }
    EXPECT_EQ(differing, 0);

    // A layer fed from another thread (a GL layer's present) has a new picture: one frame more.
    std::thread([] { UIKitNoteNewFrame(); }).join();
    fx.pump();
    EXPECT_EQ(fx.display->framesPresented(), before + 2);
    EXPECT_EQ(picture->pixel(100, 200) & 0xFFFFFF, pixels[size_t(200) * w + 100] & 0xFFFFFF);
}

TEST(DesktopDisplay, TheFramesFolderSaysWhenTheAppHasComeToRest) {
    char tmpl[] = "/tmp/km_frames_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl;
    ::setenv("KM_DISPLAY_FRAMES", dir.c_str(), 1);
    DisplayFixture fx;
    ::unsetenv("KM_DISPLAY_FRAMES");
    ASSERT_TRUE(fx.display);
    auto read = [](const std::string& path) { return FileUtil::readFile(path).value_or(""); };
    auto state = [&] { return read(dir + "/state"); };
    auto frames = [&] { return std::to_string(fx.display->framesPresented()); };
    auto box = UIView::create(CGRectMake(40, 60, 120, 80));
    fx.window->addSubview(box);
    fx.pump();
    EXPECT_EQ(state(), frames() + " rest\n");
    ASSERT_FALSE(read(dir + "/frame.png").empty());

    // A change with a later one due within the horizon (an animation's completion): busy until it has come.
    box->setBackgroundColor(UIColor::redColor());
    RunLoop::main()->performAfterDelay([&] { box->setBackgroundColor(UIColor::blueColor()); },
                                       DesktopDisplay::kRestHorizon / 2);
    fx.pump();
    const std::string redFrame = frames();
    EXPECT_EQ(state(), redFrame + " busy\n");
    auto shown = UIImage::imageWithData(Data::create(read(dir + "/frame.png")), 1);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->CGImage()->pixel(200, 200) & 0xFFFFFF, 0xFF0000u);
    fx.driver.advance(DesktopDisplay::kRestHorizon / 2);
    fx.pump();
    EXPECT_NE(frames(), redFrame);
    EXPECT_EQ(state(), frames() + " rest\n");
    shown = UIImage::imageWithData(Data::create(read(dir + "/frame.png")), 1);
    EXPECT_EQ(shown->CGImage()->pixel(200, 200) & 0xFFFFFF, 0x0000FFu);

    // A timer due later than the horizon leaves the app at rest; the program's own check can hold it busy, with no
    // new frame, until it agrees.
    auto far = RunLoop::main()->performAfterDelay([] {}, DesktopDisplay::kRestHorizon * 10);
    bool loading = true;
    DesktopDisplay::setRestCheck([&] { return !loading; });
    fx.pump();
    EXPECT_EQ(state(), frames() + " busy\n");
    loading = false;
    fx.pump();
    EXPECT_EQ(state(), frames() + " rest\n");
    DesktopDisplay::setRestCheck(nullptr);
    RunLoop::main()->cancelPerform(far);
    fx.display.reset();
    std::filesystem::remove_all(dir);
}

TEST(DesktopDisplay, IdleAppPresentsNothingAndSleeps) {
    DisplayFixture fx;
    ASSERT_TRUE(fx.display);
    fx.pump();
    auto frames = fx.display->framesPresented();
    // The stopper stops the main loop once it sleeps with nothing of its own to wake it: blocked in its wait with no
    // deadline, and every other thread of the program waiting without a time-out as well, so that no timer anywhere
    // can wake it (it would sleep on for good).
    bool asleep = false;
    std::string why;
    std::thread stopper([&] {
        const pid_t self = ::gettid();
        asleep = pf::waitInRealTime([&] {
            if (RunLoop::main()->sleepsUntil() != kDistantFuture) {
                why = "the main loop is not asleep without a deadline";
                return false;
            }
            return pf::sleepsWithoutTimeout(::getpid(), &why, self);
        });
        RunLoop::main()->stop();
    });
    // The test driver's idle watch (which wakes the main loop whenever a loop goes to sleep) is off meanwhile: the
    // program has none.
    RunLoop::setIdleWatcher(nullptr);
    double cpu = threadCpuSeconds();
    RunLoop::main()->runMode(kDefaultRunLoopMode, kDistantFuture, false);
    cpu = threadCpuSeconds() - cpu;
    stopper.join();
    RunLoop::setIdleWatcher(RunLoop::main());
    EXPECT_TRUE(asleep) << why;
    EXPECT_EQ(fx.display->framesPresented(), frames);
    EXPECT_LT(cpu, 0.020) << "main thread CPU until the idle app slept";
}

TEST(DesktopDisplay, MinimizeAndRestoreGiveTheFourNotificationsInOrder) {
    DisplayFixture fx;
    ASSERT_TRUE(fx.display);
    UIApplication::sharedApplication().launch();
    std::vector<std::string> seen;
    std::vector<ObserverToken> tokens;
    for (const char* name : {UIApplicationWillResignActiveNotification, UIApplicationDidEnterBackgroundNotification,
                             UIApplicationWillEnterForegroundNotification, UIApplicationDidBecomeActiveNotification}) {
        tokens.push_back(NotificationCenter::defaultCenter().addObserverForName(
            name, nullptr, nullptr, [&seen, name](const Notification&) { seen.push_back(name); }));
    }
    fx.windowEvent(SDL_WINDOWEVENT_MINIMIZED);
    EXPECT_EQ(UIApplication::sharedApplication().applicationState(), UIApplicationStateBackground);
    fx.windowEvent(SDL_WINDOWEVENT_RESTORED);
    EXPECT_EQ(seen, (std::vector<std::string>{
                        UIApplicationWillResignActiveNotification, UIApplicationDidEnterBackgroundNotification,
                        UIApplicationWillEnterForegroundNotification, UIApplicationDidBecomeActiveNotification}));
    for (auto t : tokens) {
        NotificationCenter::defaultCenter().removeObserver(t);
    }
}

TEST(DesktopDisplay, CtrlArrowsTurnTheDeviceAndTheWindow) {
    DisplayFixture fx;
    ASSERT_TRUE(fx.display);
    auto root = UIViewController::create();
    fx.window->setRootViewController(root);
    fx.pump();
    fx.key(SDLK_LEFT, KMOD_LCTRL);
    fx.driver.settle(1);
    fx.pump();
    EXPECT_EQ(UIDevice::currentDevice().orientation(), UIDeviceOrientationLandscapeLeft);
    int w = 0, h = 0;
    fx.display->windowSize(w, h);
    CGSize points = UIScreen::mainScreen().bounds().size;
    EXPECT_EQ(w, int(points.height) * 2);
    EXPECT_EQ(h, int(points.width) * 2);
    // The window's top left corner is the turned screen's top left: the root view's origin.
    CGPoint p = fx.display->screenPointForWindowPoint(0, 0);
    CGPoint inRoot = root->view()->convertPointFromView(p, nullptr);
    EXPECT_NEAR(inRoot.x, 0, 1);
    EXPECT_NEAR(inRoot.y, 0, 1);
    fx.key(SDLK_RIGHT, KMOD_LCTRL);
    fx.driver.settle(1);
    fx.pump();
    fx.display->windowSize(w, h);
    EXPECT_EQ(w, int(points.width) * 2);
}

// Bad input: each is handled without a crash, and changes nothing it should not.
TEST(DesktopDisplay, BadInput) {
    DisplayFixture fx;
    ASSERT_TRUE(fx.display);
    auto f = field(fx);
    // Events of a window that is not (or no longer) ours.
    fx.mouse(SDL_MOUSEBUTTONDOWN, 100, 100, fx.display->windowID() + 77);
    fx.mouse(SDL_MOUSEBUTTONUP, 100, 100, fx.display->windowID() + 77);
    fx.windowEvent(SDL_WINDOWEVENT_CLOSE, fx.display->windowID() + 77);
    fx.windowEvent(SDL_WINDOWEVENT_MINIMIZED, fx.display->windowID() + 77);
    // Unknown keys.
    fx.key(SDLK_F13);
    fx.key(SDLK_AUDIOPLAY, KMOD_LCTRL);
    fx.key(SDLK_UP, KMOD_LCTRL);
    // Ill-formed UTF-8: the good characters stay, the rest is dropped.
    fx.text("a\xC3");
    fx.text("\xFF\xFE"
            "b\xE4\xB8");
    fx.text("\xED\xA0\x80"
            "c"); // an encoded surrogate half
    EXPECT_EQ(f->text(), "abc");
    // A captured pointer far outside the window, then released there.
    std::vector<std::string> trace;
    auto view = UIView::create<TraceView>(CGRectMake(0, 200, 320, 300));
    view->trace = &trace;
    fx.window->addSubview(view);
    fx.pump();
    fx.mouse(SDL_MOUSEBUTTONDOWN, 100, 500);
    fx.mouse(SDL_MOUSEMOTION, -2000000000, 2000000000);
    fx.mouse(SDL_MOUSEBUTTONUP, 2000000000, -2000000000);
    EXPECT_EQ(trace, (std::vector<std::string>{"began", "moved", "ended"}));
    EXPECT_EQ(UIApplication::sharedApplication().applicationState() != UIApplicationStateBackground, true);
}

TEST(DesktopDisplay, AResizeNobodyAskedForFitsThePictureAndMapsThePointer) {
    DisplayFixture fx(1);
    ASSERT_TRUE(fx.display);
    CGSize points = UIScreen::mainScreen().bounds().size;
    auto button = UIButton::buttonWithType(UIButtonTypeRoundedRect);
    button->setFrame(CGRectMake(0, 0, 80, 40));
    fx.window->addSubview(button);
    int actions = 0;
    button->addAction([&](UIControl&, UIEvent*) { ++actions; }, UIControlEventTouchUpInside);
    fx.pump();
    // Twice as wide and as high, plus 200 pixels of width: the picture doubles, centred across.
    int w = int(points.width) * 2 + 200, h = int(points.height) * 2;
    SDL_Window* window = SDL_GetWindowFromID(fx.display->windowID());
    ASSERT_TRUE(window);
    SDL_SetWindowSize(window, w, h);
    fx.windowEvent(SDL_WINDOWEVENT_SIZE_CHANGED);
    CGPoint p = fx.display->screenPointForWindowPoint(100 + 80, 40);
    EXPECT_NEAR(p.x, 40, 0.01);
    EXPECT_NEAR(p.y, 20, 0.01);
    fx.mouse(SDL_MOUSEBUTTONDOWN, 180, 40);
    fx.mouse(SDL_MOUSEBUTTONUP, 180, 40);
    EXPECT_EQ(actions, 1);
    // Left of the picture: no button.
    fx.mouse(SDL_MOUSEBUTTONDOWN, 50, 40);
    fx.mouse(SDL_MOUSEBUTTONUP, 50, 40);
    EXPECT_EQ(actions, 1);
    // A window squeezed to nothing does not break the mapping.
    SDL_SetWindowSize(window, 1, 1);
    fx.windowEvent(SDL_WINDOWEVENT_SIZE_CHANGED);
    p = fx.display->screenPointForWindowPoint(0, 0);
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
}

TEST(DesktopDisplay, ClosingEndsTheRunWithWillTerminateAndStatusZero) {
    ProgramRun program;
    // The close comes from another thread once the loop sleeps, and the sleeping loop hears it.
    std::thread closer([&] {
        EXPECT_TRUE(waitInRealTime([&] { return launchedAndAsleep(program.launched); })) << "the program never slept";
        SDL_Event e{};
        e.type = SDL_QUIT;
        SDL_PushEvent(&e);
    });
    int status = program.run({"--scale", "1"});
    closer.join();
    EXPECT_EQ(status, 0);
    EXPECT_EQ(program.trace, (std::vector<std::string>{"launched", "willTerminate"}));
}

TEST(DesktopDisplay, NoDisplayEndsWithStatusTwoAndOneLine) {
    ProgramRun program;
    std::string display = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
    std::string wayland = std::getenv("WAYLAND_DISPLAY") ? std::getenv("WAYLAND_DISPLAY") : "";
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    ::testing::internal::CaptureStderr();
    int status = program.run({});
    std::string err = ::testing::internal::GetCapturedStderr();
    if (!display.empty()) {
        ::setenv("DISPLAY", display.c_str(), 1);
    }
    if (!wayland.empty()) {
        ::setenv("WAYLAND_DISPLAY", wayland.c_str(), 1);
    }
    EXPECT_EQ(status, 2);
    EXPECT_NE(err.find("scripts/run --tour"), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_TRUE(program.trace.empty()); // not launched: nothing ran, nothing was written
}

// A layer that, drawn in a frame, runs a step once and then takes its time: the frame lasts until what the step sent
// has reached the process, so that it comes while that frame is rendered and presented.
class SlowLayer : public CALayer {
public:
    static std::shared_ptr<SlowLayer> create() { return std::shared_ptr<SlowLayer>(new SlowLayer()); }
    std::function<void()> during;
    std::uint32_t windowID = 0;
    bool arrived = false;
    void drawInContext(const CGContextRef&) override {
        if (!during) {
            return;
        }
        auto step = std::move(during);
        during = nullptr;
        step();
        arrived = testing_x::waitForInput(windowID, realTimeSafetyLimit());
    }
};

bool run(const std::string& command) {
    return std::system(command.c_str()) == 0;
}

// Runs the main loop as the program does, in one run that sleeps whenever it has nothing to do, until `done` holds
// at the end of a pass (checked after the display's own end-of-pass work), for at most `seconds` of real time.
bool runUntil(const std::function<bool()>& done, double seconds) {
    RunLoop::setIdleWatcher(nullptr);
    auto loop = RunLoop::main();
    auto token = loop->addBeforeWaitingObserver([&] {
        if (done()) {
            loop->stop();
        }
    });
    std::mutex mutex;
    std::condition_variable changed;
    bool finished = false;
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> lock(mutex);
        if (!changed.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return finished; })) {
            loop->stop();
        }
    });
    loop->runMode(kDefaultRunLoopMode, kDistantFuture, false);
    {
        std::lock_guard<std::mutex> lock(mutex);
        finished = true;
    }
    changed.notify_all();
    watchdog.join();
    loop->removeBeforeWaitingObserver(token);
    RunLoop::setIdleWatcher(loop);
    return done();
}

// An event that reaches the process while a frame is drawn is handled right after that frame, not when some later
// event happens to come: a lifted finger, a key and a close request, each sent by another X client mid-frame.
TEST(DesktopDisplay, EventsArrivingDuringAFrameAreHandledRightAfterIt) {
    enum Kind { Release, Key, Close };
    for (Kind kind : {Release, Key, Close}) {
        SCOPED_TRACE(kind == Release ? "button release" : kind == Key ? "key" : "close request");
        DisplayFixture fx;
        ASSERT_TRUE(fx.display);
        unsigned long xwindow = testing_x::xWindowOf(fx.display->windowID());
        ASSERT_NE(xwindow, 0u);
        std::string w = std::to_string(xwindow);
        bool ended = false;
        // The end stops the run, as it ends the program's: its handling comes after the pass's checks.
        fx.display->onEnd = [&](int status, const std::string&) {
            ended = status == 0;
            RunLoop::main()->stop();
        };
        auto button = UIButton::buttonWithType(UIButtonTypeRoundedRect);
        button->setFrame(CGRectMake(20, 20, 100, 40));
        fx.window->addSubview(button);
        int actions = 0;
        button->addAction([&](UIControl&, UIEvent*) { ++actions; }, UIControlEventTouchUpInside);
        auto f = UIView::create<UITextField>(CGRectMake(10, 100, 300, 31));
        fx.window->addSubview(f);
        fx.pump();
        // The pointer over the button (keys go to the window under it: no window manager gives the focus).
        ASSERT_TRUE(run("xdotool mousemove --window " + w + " 140 80"));
        if (kind == Release) {
            ASSERT_TRUE(run("xdotool mousedown 1"));
            ASSERT_TRUE(runUntil([&] { return button->isHighlighted(); }, realTimeSafetyLimit()));
        } else if (kind == Key) {
            f->becomeFirstResponder();
            fx.pump();
            ASSERT_TRUE(f->isFirstResponder());
        }
        auto slow = SlowLayer::create();
        slow->windowID = fx.display->windowID();
        slow->setFrame(CGRectMake(0, 300, 50, 50));
        slow->during = [&] {
            if (kind == Release) {
                run("xdotool mouseup 1");
            } else if (kind == Key) {
                run("xdotool key Escape");
            } else {
                testing_x::sendCloseRequest(xwindow);
            }
        };
        fx.window->layer()->addSublayer(slow);
        slow->setNeedsDisplay();
        auto handled = [&] {
            return kind == Release ? actions == 1 : kind == Key ? !f->isFirstResponder() : ended;
        };
        // One run, as the program's: the slow frame, then the event it brought, with no other event to wake the loop.
        EXPECT_TRUE(runUntil([&] { return !slow->during && handled(); }, realTimeSafetyLimit()))
            << "the event sent during the frame was not handled after it";
        EXPECT_FALSE(slow->during) << "the slow frame was not drawn";
        EXPECT_TRUE(slow->arrived) << "the event never reached the process";
        fx.display->onEnd = nullptr;
    }
}

// A paging scroll view swiped with the pointer, quickly, slowly, or let go outside the window, comes to rest on a
// page.
TEST(DesktopDisplay, APagingScrollViewSwipedWithThePointerRestsOnAPage) {
    struct Case {
        const char* name;
        double stepSeconds; // between two moves of the pointer
        int startX, releaseX; // window pixels (scale 2); past the window's left edge for the last case
        double holdSeconds;   // the pointer held still before it is let go
        int expectedPage;
    };
    const Case cases[] = {
        {"quick swipe", 0.01, 600, 200, 0, 1},
        {"slow drag past half a page", 0.05, 600, 60, 0, 1},
        {"slow drag short of half a page, held, let go", 0.05, 600, 460, 0.5, 0},
        {"slow drag past half a page, held, let go", 0.05, 600, 200, 0.5, 1},
        {"released outside the window", 0.01, 400, -40, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DisplayFixture fx;
        ASSERT_TRUE(fx.display);
        auto scroll = UIView::create<UIScrollView>(CGRectMake(0, 0, 320, 400));
        scroll->setPagingEnabled(true);
        scroll->setContentSize(CGSizeMake(320 * 3, 400));
        for (int i = 0; i < 3; ++i) {
            auto page = UIView::create(CGRectMake(320 * i, 0, 320, 400));
            page->setBackgroundColor(UIColor::colorWithRed(0.3f * i, 0.5f, 0.8f, 1));
            scroll->addSubview(page);
        }
        fx.window->addSubview(scroll);
        fx.pump();
        int x = c.startX;
        fx.mouse(SDL_MOUSEBUTTONDOWN, x, 400);
        while (x > c.releaseX) {
            x = std::max(c.releaseX, x - 40);
            fx.driver.advance(c.stepSeconds);
            fx.mouse(SDL_MOUSEMOTION, x, 400);
        }
        if (c.holdSeconds > 0) {
            fx.driver.advance(c.holdSeconds);
        }
        fx.driver.advance(c.stepSeconds);
        fx.mouse(SDL_MOUSEBUTTONUP, x, 400);
        fx.driver.settle(5);
        EXPECT_FALSE(scroll->isDragging());
        EXPECT_FALSE(scroll->isDecelerating());
        EXPECT_FLOAT_EQ(scroll->contentOffset().x, 320.0f * c.expectedPage);
    }
}

// Another client destroying the window (a script's `xdotool windowclose`) ends the run as a close does: will-terminate
// runs and the status is 0.
TEST(DesktopDisplay, AWindowDestroyedByAnotherClientEndsTheRunAsACloseDoes) {
    ProgramRun program;
    std::atomic<unsigned long> xwindow{0};
    std::atomic<bool> returned{false};
    // The window goes once the loop sleeps (or not at all, should the run have ended without it).
    std::thread destroyer([&] {
        waitInRealTime([&] { return returned.load() || (xwindow.load() != 0 && launchedAndAsleep(program.launched)); });
        if (returned.load()) {
            return;
        }
        if (xwindow.load() == 0) { // no window came: the run is ended otherwise, and the test fails on the id
            SDL_Event e{};
            e.type = SDL_QUIT;
            SDL_PushEvent(&e);
            return;
        }
        testing_x::destroyWindow(xwindow.load());
    });
    // The window's X id, once it is open.
    auto token = NotificationCenter::defaultCenter().addObserverForName(
        UIApplicationDidFinishLaunchingNotification, nullptr, nullptr, [&](const Notification&) {
            auto* shown = DesktopDisplay::current();
            xwindow.store(shown ? testing_x::xWindowOf(shown->windowID()) : 0);
        });
    int status = program.run({"--scale", "1"});
    returned.store(true);
    destroyer.join();
    NotificationCenter::defaultCenter().removeObserver(token);
    EXPECT_NE(xwindow.load(), 0u);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(program.trace, (std::vector<std::string>{"launched", "willTerminate"}));
}

// A bar around its own text field, as the chat's and the comments' input bars are: it answers as the first responder
// while its field edits, and its own resignation also draws the bar back.
class InputBar : public UIView {
public:
    std::shared_ptr<UITextField> field;
    bool drawnBack = false;
    bool isFirstResponder() const override { return field->isFirstResponder(); }
    bool resignFirstResponder() override {
        field->resignFirstResponder();
        drawnBack = true;
        return true;
    }
};

TEST(DesktopDisplay, EscapeEndsEditingThroughTheInputThatOwnsTheField) {
    DisplayFixture fx;
    ASSERT_TRUE(fx.display);
    auto bar = UIView::create<InputBar>(CGRectMake(0, 400, 320, 44));
    bar->field = UIView::create<UITextField>(CGRectMake(10, 6, 250, 31));
    bar->addSubview(bar->field);
    fx.window->addSubview(bar);
    bar->field->becomeFirstResponder();
    fx.pump();
    fx.text("hi");
    fx.key(SDLK_ESCAPE);
    EXPECT_TRUE(bar->drawnBack);
    EXPECT_FALSE(bar->field->isFirstResponder());
    EXPECT_EQ(bar->field->text(), "hi");
}

TEST(DesktopDisplay, TabMovesBetweenFieldsAndCtrlASelectsAllForCutAndPaste) {
    DisplayFixture fx;
    ASSERT_TRUE(fx.display);
    auto account = UIView::create<UITextField>(CGRectMake(10, 100, 300, 31));
    auto password = UIView::create<UITextField>(CGRectMake(10, 150, 300, 31));
    password->setSecureTextEntry(true);
    fx.window->addSubview(account);
    fx.window->addSubview(password);
    account->becomeFirstResponder();
    fx.pump();
    fx.text("138");
    // Tab: the password field takes what is typed next; Shift+Tab goes back.
    fx.key(SDLK_TAB);
    EXPECT_TRUE(password->isFirstResponder());
    fx.text("123456");
    EXPECT_EQ(account->text(), "138");
    EXPECT_EQ(password->text(), "123456");
    fx.key(SDLK_TAB, KMOD_LSHIFT);
    EXPECT_TRUE(account->isFirstResponder());
    // Ctrl+A selects the whole text; Ctrl+X cuts it to the clipboard; Ctrl+V puts it back.
    account->setSelectedRange(Range{3, 0});
    fx.key(SDLK_a, KMOD_LCTRL);
    EXPECT_EQ(account->selectedRange(), (Range{0, 3}));
    SDL_SetClipboardText("");
    fx.key(SDLK_x, KMOD_RCTRL);
    EXPECT_EQ(account->text(), "");
    char* clip = SDL_GetClipboardText();
    EXPECT_STREQ(clip, "138");
    SDL_free(clip);
    fx.key(SDLK_v, KMOD_LCTRL);
    fx.key(SDLK_v, KMOD_LCTRL);
    EXPECT_EQ(account->text(), "138138");
    // Ctrl+A then typing replaces the text; a plain "a" and "x" key (their text comes as text input) edit nothing.
    fx.key(SDLK_a, KMOD_LCTRL);
    fx.text("1");
    EXPECT_EQ(account->text(), "1");
    fx.key(SDLK_a);
    fx.key(SDLK_x);
    EXPECT_EQ(account->text(), "1");
    // The secure field's text is selected but never cut.
    fx.key(SDLK_TAB);
    fx.key(SDLK_a, KMOD_LCTRL);
    fx.key(SDLK_x, KMOD_LCTRL);
    EXPECT_EQ(password->text(), "123456");
}

// What a delegate that acts on drags only sees: whether the list is dragged when it scrolls.
class DragWatch : public UITableViewDelegate {
public:
    std::vector<std::string> log;
    void scrollViewWillBeginDragging(UIScrollView&) override { log.push_back("willBeginDragging"); }
    void scrollViewDidScroll(UIScrollView& s) override {
        log.push_back(std::string(s.isDragging() ? "dragged" : "moved") + " to " +
                      std::to_string(static_cast<int>(s.contentOffset().y)));
    }
    void scrollViewDidEndDraggingWillDecelerate(UIScrollView&, bool) override { log.push_back("didEndDragging"); }
};

// A chat with the keyboard up: a clear view over the list catches taps to end editing. The wheel over it scrolls the
// list behind it, as a drag of the list would (the delegate sees a drag), and the keyboard stays. A view that draws
// (a background colour) over the list hides it from the wheel.
TEST(DesktopDisplay, TheWheelScrollsTheListUnderAClearViewAsADragWould) {
    DisplayFixture fx;
    ASSERT_TRUE(fx.display);
    auto rows = std::make_shared<Rows>();
    auto watch = std::make_shared<DragWatch>();
    auto table = tableOfRows(fx, CGRectMake(0, 20, 320, 300), rows, watch);
    table->setContentInset(UIEdgeInsetsMake(216, 0, 0, 0));
    std::vector<std::string> trace;
    auto catcher = UIView::create<TraceView>(CGRectMake(0, 20, 320, 300));
    catcher->trace = &trace;
    catcher->setBackgroundColor(UIColor::clearColor());
    fx.window->addSubview(catcher);
    auto f = UIView::create<UITextField>(CGRectMake(10, 320, 300, 31));
    fx.window->addSubview(f);
    f->becomeFirstResponder();
    fx.pump();
    table->setContentOffset(CGPointMake(0, 400));
    watch->log.clear();
    // Three notches away from the person: 120 points toward the list's top (window pixels at scale 2).
    fx.wheel(300, 300, 3);
    EXPECT_FLOAT_EQ(table->contentOffset().y, 280);
    EXPECT_EQ(watch->log, (std::vector<std::string>{"willBeginDragging", "dragged to 280", "didEndDragging"}));
    EXPECT_TRUE(trace.empty()) << "the clear view was touched";
    EXPECT_TRUE(f->isFirstResponder());
    // Thirty notches: down to the top of the inset, and no further.
    for (int i = 0; i < 30; ++i) {
        fx.wheel(300, 300, 1);
    }
    fx.driver.settle(5);
    EXPECT_FLOAT_EQ(table->contentOffset().y, -216);
    // The clear view painted: the list behind it no longer scrolls.
    catcher->setBackgroundColor(UIColor::whiteColor());
    fx.pump();
    fx.wheel(300, 300, -1);
    EXPECT_FLOAT_EQ(table->contentOffset().y, -216);
}

// Tab into a field selects its number, drawn behind the digits; a typed key replaces it. Tab then Right leaves the
// caret at the end: the key is added. Shift with the arrows, Home and End selects; the arrows alone collapse.
TEST(DesktopDisplay, TabSelectsVisiblyAndTheArrowsHomeAndEndMoveOrExtendTheSelection) {
    DisplayFixture fx;
    ASSERT_TRUE(fx.display);
    auto account = UIView::create<UITextField>(CGRectMake(10, 100, 300, 31));
    auto password = UIView::create<UITextField>(CGRectMake(10, 150, 300, 31));
    fx.window->addSubview(account);
    fx.window->addSubview(password);
    account->setText("13800000000");
    password->becomeFirstResponder();
    fx.pump();
    // The field's blue pixels in the window's picture (scale 2): none without a focus, a caret's worth (2 x 20
    // points) with the caret, the text's whole width selected.
    auto bluePixels = [&] {
        fx.pump();
        std::vector<std::uint32_t> pixels;
        int w = 0, h = 0;
        int blue = 0;
        if (fx.display->readPixels(pixels, w, h)) {
            for (int y = 200; y < 262 && y < h; ++y) {
                for (int x = 20; x < 620 && x < w; ++x) {
                    std::uint32_t p = pixels[size_t(y) * size_t(w) + size_t(x)];
                    blue += int(p & 0xFF) > int((p >> 16) & 0xFF) + 40 ? 1 : 0;
                }
            }
        }
        return blue;
    };
    EXPECT_EQ(bluePixels(), 0);
    fx.key(SDLK_TAB);
    ASSERT_TRUE(account->isFirstResponder());
    EXPECT_EQ(account->selectedRange(), (Range{0, 11}));
    EXPECT_GT(bluePixels(), 2000) << "the selection is not drawn";
    fx.text("9");
    EXPECT_EQ(account->text(), "9");

    account->setText("13800000000");
    fx.key(SDLK_TAB);
    fx.key(SDLK_TAB);
    ASSERT_TRUE(account->isFirstResponder());
    fx.key(SDLK_RIGHT);
    fx.text("9");
    EXPECT_EQ(account->text(), "138000000009");
    const int caret = bluePixels();
    EXPECT_GT(caret, 40) << "the caret is not drawn";
    EXPECT_LT(caret, 400);

    struct Step {
        SDL_Keycode key;
        Uint16 mod;
        Range selected;
    };
    const Step steps[] = {
        {SDLK_LEFT, KMOD_LSHIFT, {11, 1}}, {SDLK_HOME, KMOD_RSHIFT, {0, 12}}, {SDLK_RIGHT, KMOD_NONE, {12, 0}},
        {SDLK_HOME, KMOD_NONE, {0, 0}},    {SDLK_RIGHT, KMOD_LSHIFT, {0, 1}}, {SDLK_END, KMOD_LSHIFT, {0, 12}},
        {SDLK_LEFT, KMOD_NONE, {0, 0}},    {SDLK_END, KMOD_NONE, {12, 0}},
    };
    for (const Step& step : steps) {
        fx.key(step.key, step.mod);
        EXPECT_EQ(account->selectedRange(), step.selected) << SDL_GetKeyName(step.key) << " " << step.mod;
    }
}

// DISPLAY naming an X server that is not there (and no Wayland display, nor its runtime folder): the same one line
// and status 2, nothing else said. In a process of its own, since a window this program opened earlier keeps the
// video subsystem connected to the tests' own server.
TEST(DesktopDisplay, AnXDisplayThatIsNotThereEndsWithStatusTwoAndOneLine) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::string absent;
    for (int n = 700; absent.empty() && n < 800; ++n) {
        std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
        std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
        if (::access(socket.c_str(), F_OK) != 0 && ::access(lock.c_str(), F_OK) != 0) {
            absent = ":" + std::to_string(n);
        }
    }
    ASSERT_FALSE(absent.empty());
    auto child = [&] {
        {
            ::setenv("DISPLAY", absent.c_str(), 1);
            ::unsetenv("WAYLAND_DISPLAY");
            ::unsetenv("XDG_RUNTIME_DIR");
            TempHome home;
            UIDriver driver(UIDriver::Measurer::Fixed);
            char name[] = "app";
            char* argv[] = {name, nullptr};
            ::testing::internal::CaptureStderr();
            int status = DesktopDisplay::runApplication(1, argv, UIApplication::sharedApplication());
            std::string err = ::testing::internal::GetCapturedStderr();
            bool oneLine = std::count(err.begin(), err.end(), '\n') == 1 &&
                           err.find("scripts/run --tour") != std::string::npos;
            std::fprintf(stderr, "%s", oneLine ? "one line\n" : err.c_str());
            std::_Exit(status == 2 && oneLine ? 2 : 1);
        }
    };
    EXPECT_EXIT(child(), ::testing::ExitedWithCode(2), "one line");
}

// Pages of lists, as the home tab's pager holds: each page a list that scrolls up and down.
class ListPages : public UIPageViewControllerDataSource {
public:
    std::vector<std::shared_ptr<UIViewController>> pages;
    std::vector<std::shared_ptr<UITableView>> tables;
    std::shared_ptr<Rows> rows = std::make_shared<Rows>();
    ListPages() {
        for (int i = 0; i < 3; ++i) {
            auto page = UIViewController::create();
            auto table = UITableView::create(CGRectMake(0, 0, 320, 480), UITableViewStylePlain);
            table->setDataSource(rows);
            page->view()->addSubview(table);
            pages.push_back(page);
            tables.push_back(table);
        }
    }
    long indexOf(UIViewController& c) const {
        for (size_t i = 0; i < pages.size(); ++i) {
            if (pages[i].get() == &c) {
                return long(i);
            }
        }
        return -1;
    }
    std::shared_ptr<UIViewController> pageViewControllerViewControllerBeforeViewController(
        UIPageViewController&, UIViewController& c) override {
        long i = indexOf(c);
        return i > 0 ? pages[size_t(i - 1)] : nullptr;
    }
    std::shared_ptr<UIViewController> pageViewControllerViewControllerAfterViewController(
        UIPageViewController&, UIViewController& c) override {
        long i = indexOf(c);
        return i >= 0 && i + 1 < long(pages.size()) ? pages[size_t(i + 1)] : nullptr;
    }
};

// A pager of lists under the pointer: a drag across turns the page (quick or slow, not a short one), a drag up and
// down scrolls the list and leaves the page.
TEST(DesktopDisplay, APagerOfListsTurnsOnASwipeAcrossAndScrollsOnADragAlong) {
    DisplayFixture fx;
    ASSERT_TRUE(fx.display);
    auto source = std::make_shared<ListPages>();
    auto pager = UIPageViewController::create(UIPageViewControllerTransitionStyleScroll,
                                              UIPageViewControllerNavigationOrientationHorizontal);
    pager->setDataSource(source);
    pager->setViewControllers({source->pages[0]}, UIPageViewControllerNavigationDirectionForward, false);
    fx.window->setRootViewController(pager);
    fx.pump();
    auto shown = [&] { return source->indexOf(*pager->viewControllers().front()); };
    // Window pixels at scale 2; steps of the pointer between x0 and x1 (or y0 and y1) at the given pace.
    auto drag = [&](int x0, int y0, int x1, int y1, double step) {
        fx.mouse(SDL_MOUSEBUTTONDOWN, x0, y0);
        for (int i = 1; i <= 8; ++i) {
            fx.driver.advance(step);
            fx.mouse(SDL_MOUSEMOTION, x0 + (x1 - x0) * i / 8, y0 + (y1 - y0) * i / 8);
        }
        fx.mouse(SDL_MOUSEBUTTONUP, x1, y1);
        fx.driver.settle(5);
    };
    drag(560, 400, 160, 410, 0.01); // quick, to the left: the next page
    EXPECT_EQ(shown(), 1);
    drag(160, 400, 560, 390, 0.08); // slow, to the right: back
    EXPECT_EQ(shown(), 0);
    drag(400, 400, 340, 400, 0.01); // 30 points: too short to turn
    EXPECT_EQ(shown(), 0);
    drag(300, 800, 310, 300, 0.01); // up the list: it scrolls, the page stays
    EXPECT_EQ(shown(), 0);
    EXPECT_GT(source->tables[0]->contentOffset().y, 100);
}

// What the person chose on an alert or a sheet.
class ChoiceLog : public UIAlertViewDelegate, public UIActionSheetDelegate {
public:
    std::vector<long> clicked;
    void alertViewClickedButtonAtIndex(UIAlertView&, long index) override { clicked.push_back(index); }
    void actionSheetClickedButtonAtIndex(UIActionSheet&, long index) override { clicked.push_back(index); }
};

// An alert over a form whose second field has the focus, part of its text selected. Every key but Return and Escape
// goes nowhere: no text, composition, deletion, selection, focus move, clipboard edit or turn reaches the form, and
// the pointer reaches only the alert. Return takes the alert's default button, Escape its cancel button; then the
// field has the focus again, its text and selection as they were, and takes keys again. A sheet holds the keyboard
// the same way.
TEST(DesktopDisplay, AnAlertOrASheetHoldsTheKeyboardAndThePointerAndTheFieldBehindHasItsFocusBack) {
    DisplayFixture fx;
    ASSERT_TRUE(fx.display);
    auto first = UIView::create<UITextField>(CGRectMake(10, 60, 300, 31));
    auto confirm = UIView::create<UITextField>(CGRectMake(10, 110, 300, 31));
    confirm->setSecureTextEntry(true);
    auto button = UIButton::buttonWithType(UIButtonTypeRoundedRect);
    button->setFrame(CGRectMake(10, 450, 300, 44));
    int behindTaps = 0;
    button->addAction([&](UIControl&, UIEvent*) { ++behindTaps; }, UIControlEventTouchUpInside);
    fx.window->addSubview(first);
    fx.window->addSubview(confirm);
    fx.window->addSubview(button);
    confirm->becomeFirstResponder();
    fx.pump();
    fx.text("abcdeg");
    confirm->setSelectedRange(Range{2, 3});
    SDL_SetClipboardText("pasted");
    auto log = std::make_shared<ChoiceLog>();
    auto alert = UIAlertView::createWithTitle("Error", "The two new passwords differ.", log, std::string("OK"));
    alert->show();
    fx.pump();
    const UIDeviceOrientation upright = UIDevice::currentDevice().orientation();
    auto untouched = [&](const char* after) {
        SCOPED_TRACE(after);
        EXPECT_TRUE(confirm->isFirstResponder());
        EXPECT_EQ(confirm->text(), "abcdeg");
        EXPECT_EQ(confirm->selectedRange(), (Range{2, 3}));
        EXPECT_FALSE(confirm->markedTextRange());
        EXPECT_EQ(first->text(), "");
        EXPECT_EQ(UIDevice::currentDevice().orientation(), upright);
        EXPECT_TRUE(log->clicked.empty());
        EXPECT_TRUE(alert->isVisible());
    };
    fx.text("zzz");
    untouched("typed text");
    SDL_Event edit{};
    edit.type = SDL_TEXTEDITING;
    edit.edit.windowID = fx.display->windowID();
    std::snprintf(edit.edit.text, sizeof edit.edit.text, "%s", "ni");
    edit.edit.start = 2;
    fx.push(edit);
    untouched("a composition");
    const struct {
        SDL_Keycode key;
        Uint16 mod;
    } keys[] = {{SDLK_TAB, KMOD_LSHIFT},  {SDLK_TAB, KMOD_NONE},  {SDLK_BACKSPACE, KMOD_NONE},
                {SDLK_LEFT, KMOD_LSHIFT}, {SDLK_HOME, KMOD_NONE}, {SDLK_a, KMOD_LCTRL},
                {SDLK_x, KMOD_LCTRL},     {SDLK_v, KMOD_LCTRL},   {SDLK_LEFT, KMOD_LCTRL}};
    for (const auto& k : keys) {
        fx.key(k.key, k.mod);
        untouched(SDL_GetKeyName(k.key));
    }
    // The pointer: the form and the button behind the alert take nothing; the alert's own button takes the click.
    for (CGPoint at : {CGPointMake(160, 75), CGPointMake(160, 472)}) {
        fx.mouse(SDL_MOUSEBUTTONDOWN, int(at.x * 2), int(at.y * 2));
        fx.mouse(SDL_MOUSEBUTTONUP, int(at.x * 2), int(at.y * 2));
        untouched("a click behind the alert");
    }
    EXPECT_EQ(behindTaps, 0);

    // Return: the default (here the only) button; the alert leaves on the next pass and the field has its focus.
    fx.key(SDLK_RETURN);
    EXPECT_EQ(log->clicked, (std::vector<long>{0}));
    fx.pump();
    EXPECT_FALSE(alert->isVisible());
    EXPECT_FALSE(UIAlertView::frontAlert());
    EXPECT_TRUE(confirm->isFirstResponder());
    EXPECT_EQ(confirm->text(), "abcdeg");
    EXPECT_EQ(confirm->selectedRange(), (Range{2, 3}));
    EXPECT_EQ(UIApplication::sharedApplication().keyWindow(), fx.window);
    fx.key(SDLK_END);
    fx.text("h");
    EXPECT_EQ(confirm->text(), "abcdegh");

    // Two buttons: Escape takes the cancel button, Return the other one; a click on a button takes that one.
    struct Case {
        const char* what;
        std::function<void()> act;
        long chosen;
    };
    const Case cases[] = {
        {"Escape", [&] { fx.key(SDLK_ESCAPE); }, 0},
        {"Return", [&] { fx.key(SDLK_KP_ENTER); }, 1},
        {"a click on Cancel",
         [&] {
             // The cancel button is the left half of the alert's row of buttons.
             CGRect b = alert->convertRectToView(alert->bounds(), nullptr);
             int x = int((b.origin.x + b.size.width / 4) * 2), y = int((CGRectGetMaxY(b) - 22) * 2);
             fx.mouse(SDL_MOUSEBUTTONDOWN, x, y);
             fx.mouse(SDL_MOUSEBUTTONUP, x, y);
         },
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        log->clicked.clear();
        alert = UIAlertView::createWithTitle("Leave?", "", log, std::string("Cancel"), {"Leave"});
        alert->show();
        fx.pump();
        fx.text("q");
        c.act();
        EXPECT_EQ(log->clicked, (std::vector<long>{c.chosen}));
        fx.pump();
        EXPECT_FALSE(UIAlertView::frontAlert());
        EXPECT_TRUE(confirm->isFirstResponder());
        EXPECT_EQ(confirm->text(), "abcdegh");
    }

    // A sheet: typing goes nowhere, Escape takes its cancel button (the last), and the field is as it was.
    log->clicked.clear();
    auto sheet = UIActionSheet::createWithTitle("", log, std::string("Cancel"), std::nullopt, {"Take photo"});
    sheet->showInView(fx.window);
    fx.driver.settle(5);
    fx.text("zz");
    fx.key(SDLK_BACKSPACE);
    fx.key(SDLK_TAB, KMOD_LSHIFT);
    EXPECT_TRUE(log->clicked.empty());
    EXPECT_EQ(confirm->text(), "abcdegh");
    fx.key(SDLK_ESCAPE);
    EXPECT_EQ(log->clicked, (std::vector<long>{1}));
    fx.pump();
    EXPECT_FALSE(sheet->superview());
    EXPECT_TRUE(confirm->isFirstResponder());
    fx.text("i");
    EXPECT_EQ(confirm->text(), "abcdeghi");
}

// A window laid over the screen that holds the keyboard while it shows (as a menu does): every key reaches it and
// none the field behind; Escape is its own to act on. Once it is hidden, keys reach the field again.
TEST(DesktopDisplay, AShownWindowThatHoldsTheKeyboardTakesEveryKey) {
    struct Menu : UIWindow {
        std::vector<UIHeldKey> keys;
        bool takeKey(UIHeldKey key) override {
            keys.push_back(key);
            if (key == UIHeldKey::Escape) {
                setHidden(true);
            }
            return true;
        }
    };
    DisplayFixture fx;
    ASSERT_TRUE(fx.display);
    auto field = UIView::create<UITextField>(CGRectMake(10, 60, 300, 31));
    fx.window->addSubview(field);
    field->becomeFirstResponder();
    fx.pump();
    auto menu = UIWindow::create<Menu>(UIScreen::mainScreen().bounds());
    menu->setWindowLevel(UIWindowLevelStatusBar + 1);
    menu->setHidden(false);
    fx.pump();

    fx.text("ab");
    fx.key(SDLK_RETURN);
    fx.key(SDLK_BACKSPACE);
    EXPECT_EQ(field->text(), "");
    EXPECT_EQ(menu->keys, (std::vector<UIHeldKey>{UIHeldKey::Other, UIHeldKey::Return, UIHeldKey::Other}));
    fx.key(SDLK_ESCAPE);
    EXPECT_EQ(menu->keys.back(), UIHeldKey::Escape);
    EXPECT_TRUE(menu->isHidden());
    EXPECT_TRUE(field->isFirstResponder());
    fx.text("c");
    EXPECT_EQ(field->text(), "c");
    EXPECT_EQ(menu->keys.size(), 4u);
}

} // namespace
} // namespace pf
