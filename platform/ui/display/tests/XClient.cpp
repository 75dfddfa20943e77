// What another X client does to the app's window, from a connection of its own. Xlib apart from the tests (its
// macros collide with GoogleTest's names).
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <chrono>
#include <cstdint>
#include <vector>

namespace pf::testing_x {

unsigned long xWindowOf(std::uint32_t sdlWindowId) {
    SDL_Window* window = SDL_GetWindowFromID(sdlWindowId);
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) {
        return 0;
    }
    return info.info.x11.window;
}

// The window manager's close request (no window manager runs under Xvfb).
bool sendCloseRequest(unsigned long window) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        return false;
    }
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    Status sent = XSendEvent(display, window, False, NoEventMask, &e);
    XSync(display, False);
    XCloseDisplay(display);
    return sent != 0;
}

// Destroys the window as `xdotool windowclose` does.
bool destroyWindow(unsigned long window) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        return false;
    }
    XDestroyWindow(display, window);
    XSync(display, False);
    XCloseDisplay(display);
    return true;
}

// Waits until X input for the window's connection has reached the process (an event Xlib holds, or bytes on its
// socket), for at most `seconds`: what another client sent is then the process's to handle.
bool waitForInput(std::uint32_t sdlWindowId, double seconds) {
    SDL_Window* window = SDL_GetWindowFromID(sdlWindowId);
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) {
        return false;
    }
    Display* display = info.info.x11.display;
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        if (XEventsQueued(display, QueuedAlready) > 0) {
            return true;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
        if (left <= 0) {
            return false;
        }
        pollfd p{ConnectionNumber(display), POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left)) > 0) {
            return true;
        }
    }
}

// Watches the screen's top-level windows from a connection of its own, as a window manager or a script looking for
// a program's window does.
void* watchMaps() {
    Display* display = XOpenDisplay(nullptr);
    if (display) {
        XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
        XSync(display, False);
    }
    return display;
}

// The windows mapped on the screen since the watch began, in order (the requests of other clients the server has
// handled before this call).
std::vector<unsigned long> mappedSince(void* watch) {
    std::vector<unsigned long> mapped;
    auto* display = static_cast<Display*>(watch);
    if (!display) {
        return mapped;
    }
    XSync(display, False);
    while (XPending(display) > 0) {
        XEvent e;
        XNextEvent(display, &e);
        if (e.type == MapNotify) {
            mapped.push_back(e.xmap.window);
        }
    }
    return mapped;
}

void endWatch(void* watch) {
    if (watch) {
        XCloseDisplay(static_cast<Display*>(watch));
    }
}

} // namespace pf::testing_x
