#include "platform/ui/display/DesktopDisplay.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>

#include "platform/base/Clock.h"
#include "platform/base/FdSource.h"
#include "platform/base/RunLoop.h"
#include "platform/base/RunLoopSource.h"
#include "platform/device/Pasteboard.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Utf16.h"
#include "platform/ui/graphics/CGImage.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/MainThreadCheck.h"
#include "platform/ui/kit/Renderer.h"
#include "platform/ui/kit/TouchDelivery.h"
#include "platform/ui/kit/UIApplication.h"
#include "platform/ui/kit/UIChoiceView.h"
#include "platform/ui/kit/UIDevice.h"
#include "platform/ui/kit/UIKeyViewLoop.h"
#include "platform/ui/kit/UIResponder.h"
#include "platform/ui/kit/UIScreen.h"
#include "platform/ui/kit/UIScrollView.h"
#include "platform/ui/kit/UITextInput.h"
#include "platform/ui/kit/UIView.h"
#include "platform/ui/kit/UIViewController.h"
#include "platform/ui/kit/ViewPasses.h"

namespace pf {

namespace {

constexpr const char* kPlainTextType = "public.utf8-plain-text";
// Pointer coordinates further out than this (a captured drag far off the window) are held at it.
constexpr double kFarOut = 100000;

// SIGINT and SIGTERM write a byte here; the main run loop reads it.
std::atomic<int> gSignalWrite{-1};

void onSignal(int) {
    int fd = gSignalWrite.load();
    if (fd >= 0) {
        char b = 1;
        [[maybe_unused]] ssize_t n = ::write(fd, &b, 1);
    }
}

// The display whose window is open (one at a time).
DesktopDisplay* gOpen = nullptr;

std::function<bool()>& restCheck() {
    static std::function<bool()> check;
    return check;
}

// Replaces a file whole (readers see the old contents or the new ones); nothing flushed: a test reads it at once.
void replaceFile(const std::string& path, std::string_view contents) {
    (void)FileUtil::writeFileAtomically(path, contents, std::nullopt, nullptr, false, false);
}

double realSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The text with every ill-formed UTF-8 sequence left out.
std::string wellFormedUtf8(const char* text, std::size_t size) {
    std::string out;
    std::size_t i = 0;
    auto cont = [&](std::size_t k) { return k < size && (static_cast<unsigned char>(text[k]) & 0xC0) == 0x80; };
    while (i < size) {
        auto c = static_cast<unsigned char>(text[i]);
        std::size_t n = 0;
        uint32_t cp = 0;
        if (c < 0x80) {
            n = 1;
            cp = c;
        } else if (c >= 0xC2 && c <= 0xDF) {
            n = 2;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            n = 3;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            n = 4;
            cp = c & 0x07;
        }
        bool ok = n > 0;
        for (std::size_t k = 1; ok && k < n; ++k) {
            ok = cont(i + k);
            if (ok) {
                cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
            }
        }
        if (ok && ((n == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
                   (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)))) {
            ok = false;
        }
        if (!ok) {
            ++i; // the byte is dropped; the next one starts again
            continue;
        }
        if (cp >= 0x20 || cp == '\t') {
            out.append(text + i, n);
        }
        i += n;
    }
    return out;
}

std::size_t boundedLength(const char* text, std::size_t capacity) {
    const void* nul = std::memchr(text, 0, capacity);
    return nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - text) : capacity;
}

UITextInput* firstTextInput() {
    return dynamic_cast<UITextInput*>(UIResponder::currentFirstResponder());
}

// The angle (clockwise degrees) that shows the window stack upright in the interface orientation.
double angleFor(UIInterfaceOrientation o) {
    switch (o) {
    case UIInterfaceOrientationLandscapeLeft:
        return 90;
    case UIInterfaceOrientationLandscapeRight:
        return -90;
    case UIInterfaceOrientationPortraitUpsideDown:
        return 180;
    default:
        return 0;
    }
}

// The X window of the open display, and the last one another client destroyed under us: errors about either are
// expected (the requests SDL still makes on a window that is gone) and must not end the process as Xlib's default
// handler would.
std::atomic<unsigned long> gOurXWindow{0};
std::atomic<unsigned long> gGoneXWindow{0};
std::atomic<bool> gWindowGone{false};
XErrorHandler gPreviousErrorHandler = nullptr;

int onXError(Display* display, XErrorEvent* error) {
    unsigned long ours = gOurXWindow.load();
    if (error->resourceid != 0 && (error->resourceid == ours || error->resourceid == gGoneXWindow.load())) {
        if (error->resourceid == ours && error->error_code == BadWindow) {
            gWindowGone.store(true);
        }
        return 0;
    }
    return gPreviousErrorHandler ? gPreviousErrorHandler(display, error) : 0;
}

// Xlib found the connection broken inside a call: the run ends as for a lost display, here, since Xlib ends the
// process once this returns.
int onConnectionLost(Display*) {
    std::fprintf(stderr, "app: the display connection was lost\n");
    std::fflush(stderr);
    auto& app = UIApplication::sharedApplication();
    app.terminate();
    std::_Exit(1);
}

} // namespace

struct DesktopDisplay::Impl {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    int textureW = 0, textureH = 0;
    Uint32 windowId = 0;
    unsigned long xWindow = 0; // X11 only
    // Another client destroyed the window: the connection lives on, the window does not.
    bool gone = false;
    int connectionFd = -1;
    std::shared_ptr<FdSource> connectionSource;
    std::shared_ptr<RunLoopSource> pushedSource;
    std::shared_ptr<FdSource> signalSource;
    int signalPipe[2] = {-1, -1};
    struct sigaction oldInt {};
    struct sigaction oldTerm {};
    uint64_t observer = 0;
    bool attached = false;
    bool handling = false;
    bool ended = false;
    bool closed = false;
    unsigned long long shownChanges = ~0ull;
    // Events pushed from other threads: taken out of SDL's queue by the filter and kept here for the main thread.
    std::mutex pushedMutex;
    std::deque<SDL_Event> pushed;
    SDL_threadID mainThread = 0;
    // The picture's place in the window: origin and fit factor, and the turn it is shown with.
    double fit = 1, originX = 0, originY = 0;
    double angle = 0;
    int pictureW = 0, pictureH = 0; // pixels of the upright (portrait) picture
    UIInterfaceOrientation shownOrientation = UIInterfaceOrientationPortrait;
    bool pointerDown = false;
    // KM_DISPLAY_FRAMES: a folder where each presented picture is written as frame.png (tests that look at the
    // window from outside compare it with the picture).
    std::string framesDir;
    // What the state file says: frames presented and whether at rest (nothing written yet: ~0).
    std::uint64_t stateFrames = ~0ull;
    bool stateRest = false;
};

namespace {

int SDLCALL filterPushed(void* userdata, SDL_Event* event) {
    auto* d = static_cast<DesktopDisplay::Impl*>(userdata);
    if (SDL_ThreadID() == d->mainThread) {
        return 1;
    }
    std::lock_guard<std::mutex> lock(d->pushedMutex);
    d->pushed.push_back(*event);
    if (d->pushedSource) {
        d->pushedSource->signal();
    }
    return 0;
}

} // namespace

DesktopDisplay::DesktopDisplay() : d(std::make_unique<Impl>()) {}

std::unique_ptr<DesktopDisplay> DesktopDisplay::open(const Options& options, std::string* error) {
    auto fail = [&](std::string why) -> std::unique_ptr<DesktopDisplay> {
        if (error) {
            *error = std::move(why);
        }
        return nullptr;
    };
    if (gOpen) {
        return fail("a window is already open");
    }
    // Our own SIGINT / SIGTERM handling; the software renderer unless the environment asks for another.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHintWithPriority(SDL_HINT_RENDER_DRIVER, "software", SDL_HINT_DEFAULT);
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    // An X display and no Wayland one: X alone is tried, so a display that is not there is one failure to report,
    // not a Wayland attempt that complains of its own missing runtime folder first.
    const char* x = std::getenv("DISPLAY");
    const char* wl = std::getenv("WAYLAND_DISPLAY");
    if (x && *x && !(wl && *wl)) {
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "x11", SDL_HINT_DEFAULT);
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        return fail(std::string("no display: ") + SDL_GetError());
    }
    std::unique_ptr<DesktopDisplay> display(new DesktopDisplay());
    Impl& d = *display->d;
    d.mainThread = SDL_ThreadID();
    if (const char* dir = std::getenv("KM_DISPLAY_FRAMES"); dir && *dir) {
        d.framesDir = dir;
    }
    int scale = options.scale;
    if (scale != 1 && scale != 2) {
        SDL_DisplayMode mode;
        scale = SDL_GetDesktopDisplayMode(0, &mode) == 0 && mode.h >= 1200 ? 2 : 1;
    }
    display->mScale = scale;
    CGSize points = UIScreen::mainScreen().bounds().size;
    d.pictureW = static_cast<int>(std::lround(points.width * scale));
    d.pictureH = static_cast<int>(std::lround(points.height * scale));
    auto bundle = Bundle::main();
    std::string title = bundle ? bundle->infoString("CFBundleDisplayName") : std::string();
    if (title.empty() && bundle) {
        title = bundle->infoString("CFBundleName");
    }
    // Made hidden and shown once its renderer is made: the renderer replaces the window it is given with another one
    // (its framebuffer's), so a window shown at once would be a window that goes away, as soon as another client (a
    // script, a window manager) has taken it for the program's.
    d.window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, d.pictureW, d.pictureH,
                                SDL_WINDOW_HIDDEN);
    if (!d.window) {
        std::string why = std::string("no window: ") + SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return fail(why);
    }
    d.windowId = SDL_GetWindowID(d.window);
    d.renderer = SDL_CreateRenderer(d.window, -1, 0);
    if (!d.renderer) {
        std::string why = std::string("no renderer: ") + SDL_GetError();
        SDL_DestroyWindow(d.window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return fail(why);
    }
    if (options.shown) {
        SDL_ShowWindow(d.window);
    }
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(d.window, &info)) {
        if (info.subsystem == SDL_SYSWM_X11) {
            d.connectionFd = ConnectionNumber(info.info.x11.display);
            d.xWindow = info.info.x11.window;
            XSetIOErrorHandler(onConnectionLost);
            XErrorHandler previous = XSetErrorHandler(onXError);
            if (previous != onXError) {
                gPreviousErrorHandler = previous;
            }
            gOurXWindow.store(d.xWindow);
            gWindowGone.store(false);
            // A window destroyed by another client (a script's `xdotool windowclose`, a desktop) is seen in its
            // DestroyNotify, which SDL passes on only as a window-manager event.
            SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
        }
#if defined(SDL_VIDEO_DRIVER_WAYLAND)
        else if (info.subsystem == SDL_SYSWM_WAYLAND) {
            using GetFd = int (*)(void*);
            if (auto fn = reinterpret_cast<GetFd>(dlsym(RTLD_DEFAULT, "wl_display_get_fd"))) {
                d.connectionFd = fn(info.info.wl.display);
            }
        }
#endif
    }
    if (d.connectionFd < 0) {
        SDL_DestroyRenderer(d.renderer);
        SDL_DestroyWindow(d.window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return fail("the display's connection cannot be watched");
    }
    SDL_StartTextInput();
    SDL_SetEventFilter(filterPushed, &d);
    gOpen = display.get();
    display->layoutPicture();
    return display;
}

DesktopDisplay::~DesktopDisplay() {
    detach();
    SDL_SetEventFilter(nullptr, nullptr);
    if (!d->closed) {
        if (d->pointerDown) {
            SDL_CaptureMouse(SDL_FALSE);
        }
        if (d->texture) {
            SDL_DestroyTexture(d->texture);
        }
        SDL_DestroyRenderer(d->renderer);
        SDL_DestroyWindow(d->window);
        // The video subsystem stays up for the process (a later window reuses it): quitting it unloads the
        // display's libraries, whose allocations then read as leaks of unknown code.
    }
    if (gOpen == this) {
        gOpen = nullptr;
        gOurXWindow.store(0);
    }
}

DesktopDisplay* DesktopDisplay::current() {
    return gOpen;
}

std::uint32_t DesktopDisplay::windowID() const {
    return d->windowId;
}

void DesktopDisplay::attach() {
    if (d->attached) {
        return;
    }
    d->attached = true;
    // The screen as the start-up left it.
    CGSize points = UIScreen::mainScreen().bounds().size;
    int w = static_cast<int>(std::lround(points.width * mScale));
    int h = static_cast<int>(std::lround(points.height * mScale));
    if (w != d->pictureW || h != d->pictureH) {
        d->pictureW = w;
        d->pictureH = h;
        SDL_SetWindowSize(d->window, w, h);
        layoutPicture();
    }
    auto loop = RunLoop::main();
    d->connectionSource = FdSource::create(d->connectionFd, FdSource::kReadable, [this](FdSource&, unsigned events) {
        // A closed connection reads as end of file: the display is gone.
        char b;
        ssize_t n = ::recv(d->connectionFd, &b, 1, MSG_PEEK | MSG_DONTWAIT);
        if (n == 0 || (events & (FdSource::kHangUp | FdSource::kError)) != 0) {
            d->closed = true;
            detach();
            end(1, "the display connection was lost");
            return;
        }
        handleEvents();
    });
    loop->addSource(d->connectionSource, kRunLoopCommonModes);
    auto pushed = RunLoopSource::create([this] { handleEvents(); });
    loop->addSource(pushed, kRunLoopCommonModes);
    {
        std::lock_guard<std::mutex> lock(d->pushedMutex);
        d->pushedSource = pushed;
        if (!d->pushed.empty()) {
            pushed->signal(); // pushed before the window listened
        }
    }
    if (::pipe2(d->signalPipe, O_CLOEXEC | O_NONBLOCK) == 0) {
        gSignalWrite.store(d->signalPipe[1]);
        struct sigaction sa {};
        sa.sa_handler = onSignal;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESTART;
        sigaction(SIGINT, &sa, &d->oldInt);
        sigaction(SIGTERM, &sa, &d->oldTerm);
        d->signalSource = FdSource::create(d->signalPipe[0], FdSource::kReadable, [this](FdSource&, unsigned) {
            char buf[16];
            while (::read(d->signalPipe[0], buf, sizeof buf) > 0) {
            }
            end(0, "");
        });
        loop->addSource(d->signalSource, kRunLoopCommonModes);
    }
    d->observer = loop->addBeforeWaitingObserver([this] {
        if (d->closed) {
            return;
        }
        handleEvents();
        presentIfChanged();
        // Xlib reads the connection while a frame is presented (and in other calls): what it read then waits in its
        // queue, and the connection's descriptor no longer shows it. Such events are handled in another pass, not
        // after the loop's sleep, which nothing would end.
        bool queued = !d->closed && eventsQueued();
        if (queued) {
            std::lock_guard<std::mutex> lock(d->pushedMutex);
            if (d->pushedSource) {
                d->pushedSource->signal();
            }
        }
        if (!d->framesDir.empty() && !d->closed) {
            writeState(!queued && atRest());
        }
    });
}

void DesktopDisplay::detach() {
    if (!d->attached) {
        return;
    }
    d->attached = false;
    auto loop = RunLoop::main();
    loop->removeBeforeWaitingObserver(d->observer);
    for (auto* source : {&d->connectionSource, &d->signalSource}) {
        if (*source) {
            (*source)->invalidate();
            source->reset();
        }
    }
    std::shared_ptr<RunLoopSource> pushed;
    {
        std::lock_guard<std::mutex> lock(d->pushedMutex);
        pushed = std::move(d->pushedSource);
    }
    if (pushed) {
        pushed->invalidate();
    }
    if (d->signalPipe[0] >= 0) {
        sigaction(SIGINT, &d->oldInt, nullptr);
        sigaction(SIGTERM, &d->oldTerm, nullptr);
        gSignalWrite.store(-1);
        ::close(d->signalPipe[0]);
        ::close(d->signalPipe[1]);
        d->signalPipe[0] = d->signalPipe[1] = -1;
    }
}

void DesktopDisplay::end(int status, const std::string& why) {
    if (d->ended) {
        return;
    }
    d->ended = true;
    if (onEnd) {
        onEnd(status, why);
    }
}

void DesktopDisplay::handleEvents() {
    if (d->handling || d->closed) {
        return;
    }
    d->handling = true;
    SDL_PumpEvents();
    for (;;) {
        SDL_Event event;
        bool have = false;
        {
            std::lock_guard<std::mutex> lock(d->pushedMutex);
            if (!d->pushed.empty()) {
                event = d->pushed.front();
                d->pushed.pop_front();
                have = true;
            }
        }
        if (!have && SDL_PollEvent(&event) != 1) {
            break;
        }
        handleEvent(&event);
        if (d->closed) {
            break;
        }
    }
    if (gWindowGone.load() && d->xWindow != 0 && !d->gone) {
        windowGone();
    }
    d->handling = false;
}

bool DesktopDisplay::eventsQueued() {
    if (d->closed) {
        return false;
    }
    if (gWindowGone.load() && !d->gone) {
        return true; // an error about the window came in during the frame: the next pass ends the run
    }
    // Moves what the display library has read (or can read without waiting) into SDL's queue.
    SDL_PumpEvents();
    if (SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
        return true;
    }
    std::lock_guard<std::mutex> lock(d->pushedMutex);
    return !d->pushed.empty();
}

void DesktopDisplay::windowGone() {
    if (d->gone) {
        return;
    }
    d->gone = true;
    gGoneXWindow.store(d->xWindow);
    if (d->pointerDown) {
        d->pointerDown = false;
        TouchDelivery::touchCancel(Clock::currentTime());
    }
    end(0, "");
}

void DesktopDisplay::layoutPicture() {
    int ww = 0, wh = 0;
    SDL_GetWindowSize(d->window, &ww, &wh);
    bool turned = std::fabs(std::fmod(d->angle, 180.0)) > 1;
    double shownW = turned ? d->pictureH : d->pictureW;
    double shownH = turned ? d->pictureW : d->pictureH;
    double f = (ww > 0 && wh > 0) ? std::min(ww / shownW, wh / shownH) : 1.0;
    if (f <= 0 || !std::isfinite(f)) {
        f = 1;
    }
    d->fit = f;
    // The unturned picture's corner, so that turned about its centre it lies centred in the window.
    d->originX = ww / 2.0 - d->pictureW * f / 2.0;
    d->originY = wh / 2.0 - d->pictureH * f / 2.0;
}

CGPoint DesktopDisplay::screenPointForWindowPoint(double x, double y) const {
    x = std::clamp(x, -kFarOut, kFarOut);
    y = std::clamp(y, -kFarOut, kFarOut);
    int ww = 0, wh = 0;
    SDL_GetWindowSize(d->window, &ww, &wh);
    // Undo the turn about the window's centre, then the fit.
    double cx = ww / 2.0, cy = wh / 2.0;
    double dx = x - cx, dy = y - cy;
    double rad = -d->angle * M_PI / 180.0;
    double ux = dx * std::cos(rad) - dy * std::sin(rad);
    double uy = dx * std::sin(rad) + dy * std::cos(rad);
    double px = (ux + cx - d->originX) / d->fit;
    double py = (uy + cy - d->originY) / d->fit;
    return CGPointMake(static_cast<CGFloat>(px / mScale), static_cast<CGFloat>(py / mScale));
}

void DesktopDisplay::windowSize(int& width, int& height) const {
    SDL_GetWindowSize(d->window, &width, &height);
}

bool DesktopDisplay::presentIfChanged() {
    if (d->closed || d->gone || ViewPasses::pending()) {
        return false;
    }
    auto orientation = UIApplication::sharedApplication().statusBarOrientation();
    if (orientation != d->shownOrientation) {
        // The device turned: the window takes the turned size.
        d->shownOrientation = orientation;
        d->angle = angleFor(orientation);
        bool turned = std::fabs(std::fmod(d->angle, 180.0)) > 1;
        SDL_SetWindowSize(d->window, turned ? d->pictureH : d->pictureW, turned ? d->pictureW : d->pictureH);
        layoutPicture();
        d->shownChanges = ~0ull;
    }
    if (UIKitChangeCount() == d->shownChanges) {
        return false;
    }
    present(true);
    return true;
}

void DesktopDisplay::present(bool render) {
    if (d->gone) {
        return;
    }
    // The present's time: the texture's update, the copy into the window and the present.
    double presentStart = 0;
    if (render) {
        double t0 = realSeconds();
        auto picture = Renderer::render(static_cast<CGFloat>(mScale));
        d->shownChanges = UIKitChangeCount();
        double t1 = realSeconds();
        mRenderSeconds = t1 - t0;
        presentStart = t1;
        auto image = picture ? picture->CGImage() : nullptr;
        if (!image) {
            return;
        }
        if (!d->texture || d->textureW != image->width() || d->textureH != image->height()) {
            if (d->texture) {
                SDL_DestroyTexture(d->texture);
            }
            d->texture = SDL_CreateTexture(d->renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                           image->width(), image->height());
            if (!d->texture) {
                return;
            }
            SDL_SetTextureBlendMode(d->texture, SDL_BLENDMODE_NONE);
            d->textureW = image->width();
            d->textureH = image->height();
        }
        void* dst = nullptr;
        int pitch = 0;
        if (SDL_LockTexture(d->texture, nullptr, &dst, &pitch) == 0) {
            const uint8_t* src = image->pixels();
            int row = image->bytesPerRow();
            if (pitch == row) {
                std::memcpy(dst, src, static_cast<std::size_t>(row) * image->height());
            } else {
                for (int y = 0; y < image->height(); ++y) {
                    std::memcpy(static_cast<uint8_t*>(dst) + static_cast<std::ptrdiff_t>(y) * pitch,
                                src + static_cast<std::ptrdiff_t>(y) * row, static_cast<std::size_t>(row));
                }
            }
            SDL_UnlockTexture(d->texture);
        }
        mLastPicture = picture;
        ++mFrames;
    }
    if (!d->texture) {
        return;
    }
    SDL_Rect dst{static_cast<int>(std::lround(d->originX)), static_cast<int>(std::lround(d->originY)),
                 static_cast<int>(std::lround(d->textureW * d->fit)),
                 static_cast<int>(std::lround(d->textureH * d->fit))};
    int ww = 0, wh = 0;
    SDL_GetRendererOutputSize(d->renderer, &ww, &wh);
    if (d->angle != 0 || dst.x > 0 || dst.y > 0 || dst.x + dst.w < ww || dst.y + dst.h < wh) {
        // Bars beside a fitted or turned picture are black; a picture over the whole window needs no clearing.
        SDL_SetRenderDrawColor(d->renderer, 0, 0, 0, 255);
        SDL_RenderClear(d->renderer);
    }
    if (d->angle == 0) {
        SDL_RenderCopy(d->renderer, d->texture, nullptr, &dst);
    } else {
        SDL_RenderCopyEx(d->renderer, d->texture, nullptr, &dst, d->angle, nullptr, SDL_FLIP_NONE);
    }
    SDL_RenderPresent(d->renderer);
    if (render) {
        mPresentSeconds = realSeconds() - presentStart;
    }
    if (render && !d->framesDir.empty() && mLastPicture) {
        // Tests that look at the window from outside compare it with the picture presented last. The state stops
        // saying "rest" for the frame before first.
        if (d->stateRest) {
            std::string busy = std::to_string(mFrames - 1) + " busy\n";
            replaceFile(d->framesDir + "/state", busy);
            d->stateFrames = mFrames - 1;
            d->stateRest = false;
        }
        if (auto png = UIImagePNGRepresentation(mLastPicture)) {
            replaceFile(d->framesDir + "/frame.png",
                        std::string_view(reinterpret_cast<const char*>(png->bytes()), png->length()));
        }
    }
}

void DesktopDisplay::setRestCheck(std::function<bool()> check) {
    restCheck() = std::move(check);
}

bool DesktopDisplay::atRest() {
    if (d->gone || ViewPasses::pending() || UIKitChangeCount() != d->shownChanges) {
        return false;
    }
    if (RunLoop::main()->nextFireTime() < Clock::monotonicTime() + kRestHorizon) {
        return false;
    }
    return !restCheck() || restCheck()();
}

void DesktopDisplay::writeState(bool rest) {
    if (d->stateFrames == mFrames && d->stateRest == rest) {
        return;
    }
    std::string state = std::to_string(mFrames) + (rest ? " rest\n" : " busy\n");
    replaceFile(d->framesDir + "/state", state);
    d->stateFrames = mFrames;
    d->stateRest = rest;
}

bool DesktopDisplay::readPixels(std::vector<std::uint32_t>& pixels, int& width, int& height) {
    if (d->closed || d->gone || SDL_GetRendererOutputSize(d->renderer, &width, &height) != 0 || width <= 0 ||
        height <= 0) {
        return false;
    }
    pixels.assign(static_cast<std::size_t>(width) * height, 0);
    return SDL_RenderReadPixels(d->renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, pixels.data(), width * 4) == 0;
}

void DesktopDisplay::handleEvent(const void* raw) {
    const SDL_Event& e = *static_cast<const SDL_Event*>(raw);
    auto& app = UIApplication::sharedApplication();
    auto ours = [&](Uint32 id) { return id == d->windowId; };
    switch (e.type) {
    case SDL_QUIT:
        end(0, "");
        return;
    case SDL_SYSWMEVENT:
        if (e.syswm.msg && e.syswm.msg->subsystem == SDL_SYSWM_X11 &&
            e.syswm.msg->msg.x11.event.type == DestroyNotify &&
            e.syswm.msg->msg.x11.event.xdestroywindow.window == d->xWindow && d->xWindow != 0) {
            windowGone();
        }
        return;
    case SDL_WINDOWEVENT:
        if (!ours(e.window.windowID)) {
            return; // a window already closed, or another's
        }
        switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
            end(0, "");
            break;
        case SDL_WINDOWEVENT_MINIMIZED:
            app.enterBackground();
            break;
        case SDL_WINDOWEVENT_RESTORED:
            if (app.applicationState() != UIApplicationStateActive) {
                app.enterForeground();
            }
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            if (d->pointerDown) {
                d->pointerDown = false;
                SDL_CaptureMouse(SDL_FALSE);
                TouchDelivery::touchCancel(Clock::currentTime());
            }
            break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESIZED:
            // Resized by someone else too (a tiling window manager): the picture is fitted again.
            layoutPicture();
            present(false);
            break;
        case SDL_WINDOWEVENT_EXPOSED:
            present(false);
            break;
        default:
            break;
        }
        return;
    case SDL_MOUSEBUTTONDOWN:
        if (!ours(e.button.windowID) || e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT ||
            d->pointerDown) {
            return;
        }
        d->pointerDown = true;
        SDL_CaptureMouse(SDL_TRUE);
        TouchDelivery::touchDown(screenPointForWindowPoint(e.button.x, e.button.y), Clock::currentTime());
        return;
    case SDL_MOUSEMOTION:
        if (!ours(e.motion.windowID) || e.motion.which == SDL_TOUCH_MOUSEID || !d->pointerDown) {
            return;
        }
        TouchDelivery::touchMove(screenPointForWindowPoint(e.motion.x, e.motion.y), Clock::currentTime());
        return;
    case SDL_MOUSEBUTTONUP:
        if (!ours(e.button.windowID) || e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT ||
            !d->pointerDown) {
            return;
        }
        d->pointerDown = false;
        SDL_CaptureMouse(SDL_FALSE);
        TouchDelivery::touchUp(screenPointForWindowPoint(e.button.x, e.button.y), Clock::currentTime());
        return;
    case SDL_MOUSEWHEEL: {
        if (!ours(e.wheel.windowID) || e.wheel.which == SDL_TOUCH_MOUSEID || d->pointerDown) {
            return;
        }
        int dx = e.wheel.x, dy = e.wheel.y;
        if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) {
            dx = -dx;
            dy = -dy;
        }
        if (dx == 0 && dy == 0) {
            return;
        }
        // Where the pointer was when the wheel turned (window pixels).
        TouchDelivery::wheel(screenPointForWindowPoint(e.wheel.mouseX, e.wheel.mouseY), dx, dy);
        return;
    }
    case SDL_TEXTINPUT: {
        if (!ours(e.text.windowID) && e.text.windowID != 0) {
            return;
        }
        if (UIChoiceView::takeKey(UIChoiceView::Key::Other)) {
            return; // an alert or a sheet holds the keyboard: nothing is typed behind it
        }
        std::string text = wellFormedUtf8(e.text.text, boundedLength(e.text.text, sizeof e.text.text));
        for (const auto& key : composedCharacters(text)) {
            auto* input = firstTextInput();
            if (!input) {
                return;
            }
            input->insertText(key);
        }
        return;
    }
    case SDL_TEXTEDITING: {
        if (!ours(e.edit.windowID) && e.edit.windowID != 0) {
            return;
        }
        if (UIChoiceView::takeKey(UIChoiceView::Key::Other)) {
            return;
        }
        auto* input = firstTextInput();
        if (!input) {
            return;
        }
        std::string text = wellFormedUtf8(e.edit.text, boundedLength(e.edit.text, sizeof e.edit.text));
        if (text.empty()) {
            if (input->markedTextRange()) {
                input->setMarkedText("", Range{0, 0});
                input->unmarkText();
            }
            return;
        }
        std::size_t length = utf16Length(text);
        std::size_t caret =
            e.edit.start >= 0 ? std::min<std::size_t>(static_cast<std::size_t>(e.edit.start), length) : length;
        input->setMarkedText(text, Range{caret, 0});
        return;
    }
    case SDL_KEYDOWN: {
        if (!ours(e.key.windowID) && e.key.windowID != 0) {
            return;
        }
        // While an alert, a sheet or a menu shows, the keyboard is its own: Return, Escape, and nothing else.
        const SDL_Keycode sym = e.key.keysym.sym;
        if (UIChoiceView::takeKey(sym == SDLK_RETURN || sym == SDLK_KP_ENTER ? UIChoiceView::Key::Return
                                  : sym == SDLK_ESCAPE                       ? UIChoiceView::Key::Escape
                                                                             : UIChoiceView::Key::Other)) {
            return;
        }
        bool ctrl = (e.key.keysym.mod & KMOD_CTRL) != 0;
        auto* input = firstTextInput();
        switch (e.key.keysym.sym) {
        case SDLK_BACKSPACE:
            if (input && !input->markedTextRange()) {
                input->deleteBackward();
            }
            return;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            if (input && !input->markedTextRange()) {
                input->pressReturn();
            }
            return;
        case SDLK_ESCAPE:
            if (auto responder = UIResponder::currentFirstResponderRef()) {
                // Editing ends where the keyboard's owner ends it: a composite input (a bar around its own text
                // view) that answers as the first responder resigns as a whole, as its own dismissal does.
                UIResponder* owner = responder.get();
                Id keepOwner;
                if (auto* view = dynamic_cast<UIView*>(owner)) {
                    for (UIView* up = view->superview(); up; up = up->superview()) {
                        if (up->isFirstResponder()) {
                            owner = up;
                            keepOwner = up->self();
                        }
                    }
                }
                owner->resignFirstResponder();
            }
            return;
        case SDLK_TAB:
            // The next field of the window in reading order (Shift: the previous one); an input method's
            // composition keeps the key.
            if (!ctrl && !(input && input->markedTextRange())) {
                moveFocusToNextKeyView((e.key.keysym.mod & KMOD_SHIFT) != 0);
            }
            return;
        case SDLK_a:
            if (ctrl && input) {
                input->selectAll();
            }
            return;
        case SDLK_x:
            if (ctrl && input) {
                std::string text = input->cut();
                if (!text.empty()) {
                    if (auto board = Pasteboard::generalPasteboard()) {
                        board->setDataForPasteboardType(Data::create(text), kPlainTextType);
                    }
                    SDL_SetClipboardText(text.c_str());
                }
            }
            return;
        case SDLK_c:
            if (ctrl && input && !input->isSecureTextEntry()) {
                // The selection, or the whole text when nothing is selected.
                Range selected = input->selectedRange();
                std::string text =
                    selected.length > 0 ? input->textInRange(selected) : input->textInRange(Range{0, kNotFound});
                if (!text.empty()) {
                    if (auto board = Pasteboard::generalPasteboard()) {
                        board->setDataForPasteboardType(Data::create(text), kPlainTextType);
                    }
                    SDL_SetClipboardText(text.c_str());
                }
            }
            return;
        case SDLK_v:
            if (ctrl && input) {
                std::string text;
                if (SDL_HasClipboardText()) {
                    if (char* clip = SDL_GetClipboardText()) {
                        text = wellFormedUtf8(clip, std::strlen(clip));
                        SDL_free(clip);
                    }
                }
                auto board = Pasteboard::generalPasteboard();
                if (!text.empty()) {
                    if (board) {
                        board->setDataForPasteboardType(Data::create(text), kPlainTextType);
                    }
                } else if (board) {
                    if (auto data = board->dataForPasteboardType(kPlainTextType)) {
                        text = wellFormedUtf8(reinterpret_cast<const char*>(data->bytes()), data->length());
                    }
                }
                if (!text.empty()) {
                    input->paste(text);
                }
            }
            return;
        case SDLK_HOME:
        case SDLK_END:
            if (input && !ctrl) {
                input->moveCaret(e.key.keysym.sym == SDLK_HOME ? UITextInput::CaretMove::Home
                                                               : UITextInput::CaretMove::End,
                                 (e.key.keysym.mod & KMOD_SHIFT) != 0);
            }
            return;
        case SDLK_LEFT:
        case SDLK_RIGHT:
            if (!ctrl) {
                // The caret, or with Shift the selection's moving end.
                if (input) {
                    input->moveCaret(e.key.keysym.sym == SDLK_LEFT ? UITextInput::CaretMove::Left
                                                                   : UITextInput::CaretMove::Right,
                                     (e.key.keysym.mod & KMOD_SHIFT) != 0);
                }
            } else {
                // The device turns a quarter, counter-clockwise (left) or clockwise (right).
                static const UIDeviceOrientation ring[] = {
                    UIDeviceOrientationPortrait, UIDeviceOrientationLandscapeLeft,
                    UIDeviceOrientationPortraitUpsideDown, UIDeviceOrientationLandscapeRight};
                auto current = UIDevice::currentDevice().orientation();
                int at = 0;
                for (int i = 0; i < 4; ++i) {
                    if (ring[i] == current) {
                        at = i;
                    }
                }
                at = (at + (e.key.keysym.sym == SDLK_LEFT ? 1 : 3)) % 4;
                UIDevice::currentDevice().setOrientation(ring[at]);
                UIViewController::attemptRotationToDeviceOrientation();
            }
            return;
        default:
            return; // other keys are ignored
        }
    }
    default:
        return;
    }
}

namespace {

std::unique_ptr<DesktopDisplay>& preopened() {
    static std::unique_ptr<DesktopDisplay> display;
    return display;
}

// Opens the window the arguments ask for; no display: the line naming the headless tour, and null.
std::unique_ptr<DesktopDisplay> openForProgram(int argc, char** argv, int* status) {
    DesktopDisplay::Options options;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--scale") == 0) {
            options.scale = std::atoi(argv[i + 1]);
            if (options.scale != 1 && options.scale != 2) {
                std::fprintf(stderr, "app: --scale takes 1 or 2\n");
                *status = 2;
                return nullptr;
            }
        }
    }
    const char* x = std::getenv("DISPLAY");
    const char* wl = std::getenv("WAYLAND_DISPLAY");
    std::string why;
    std::unique_ptr<DesktopDisplay> display;
    if ((x && *x) || (wl && *wl)) {
        display = DesktopDisplay::open(options, &why);
    } else {
        why = "neither DISPLAY nor WAYLAND_DISPLAY is set";
    }
    if (!display) {
        std::fprintf(stderr, "app: no display (%s); scripts/run --tour shows the app's screens without one\n",
                     why.c_str());
        *status = 2;
    }
    return display;
}

} // namespace

int DesktopDisplay::runApplication(int argc, char** argv, UIApplication& application) {
    int status = 0;
    std::unique_ptr<DesktopDisplay> display = std::move(preopened());
    if (!display) {
        display = openForProgram(argc, argv, &status);
    }
    if (!display) {
        return status;
    }
    bool ended = false;
    display->onEnd = [&](int code, const std::string& reason) {
        ended = true;
        status = code;
        if (!reason.empty()) {
            std::fprintf(stderr, "app: %s\n", reason.c_str());
        }
        RunLoop::main()->stop();
    };
    display->attach();
    application.launch();
    auto loop = RunLoop::main();
    while (!ended) {
        if (loop->runMode(kDefaultRunLoopMode, kDistantFuture, false) == RunLoop::RunResult::Finished) {
            break;
        }
    }
    display->detach();
    application.terminate();
    // What will-terminate queued (the stores' last writes) runs before the process ends.
    loop->runMode(kDefaultRunLoopMode, kDistantPast, false);
    if (display->d->closed) {
        // The connection is gone: nothing more may be said to it.
        (void)display.release();
    }
    return status;
}

int DesktopDisplay::install(int argc, char** argv) {
    int status = 0;
    preopened() = openForProgram(argc, argv, &status);
    if (!preopened()) {
        return status;
    }
    UIApplicationSetMainHost([](int argc, char** argv, UIApplication& application) {
        int status = runApplication(argc, argv, application);
        // The process ends here, as the system ends an app once will-terminate has run and what it stores is
        // written: the application's objects are not torn down one by one at exit.
        std::fflush(nullptr);
        std::_Exit(status);
        return status;
    });
    return 0;
}

} // namespace pf
