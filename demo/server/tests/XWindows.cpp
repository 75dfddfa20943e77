// Xlib apart from the test (its macros collide with GoogleTest's names).
#include <X11/Xlib.h>

#include <cstdlib>
#include <string>

// No window manager runs under Xvfb: the test sends the window the manager's close request itself.
bool askToClose(const std::string& window) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        return false;
    }
    Window w = static_cast<Window>(std::strtoul(window.c_str(), nullptr, 10));
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    Status sent = XSendEvent(display, w, False, NoEventMask, &e);
    XFlush(display);
    XCloseDisplay(display);
    return sent != 0;
}
