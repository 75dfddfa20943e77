#include "XWindows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>

namespace demo_tests {

namespace {

// The first X error of the call under way, in words.
std::string* gError = nullptr;

int onError(Display* display, XErrorEvent* event) {
    if (gError && gError->empty()) {
        char text[256] = {};
        XGetErrorText(display, event->error_code, text, sizeof text);
        char line[400];
        std::snprintf(line, sizeof line, "X error %s (request %d, resource 0x%lx)", text,
                      static_cast<int>(event->request_code), event->resourceid);
        *gError = line;
    }
    return 0;
}

int onConnectionLost(Display*) {
    // Xlib ends the process once this returns: what the test started ends with it (ChildProcess.h).
    std::fprintf(stderr, "demo_server_tests: the X server went away during the test's own X call\n");
    std::fflush(stderr);
    return 0;
}

// The test's one connection, opened at its first X call and kept (a connection a call would let the busy X server
// pile up closed connections it has yet to see go), with the error handler of the test for the length of each call;
// the call's errors are read (XSync) before it ends.
class Connection {
public:
    explicit Connection(std::string* error) : mError(error) {
        mError->clear();
        mPrevious = XSetErrorHandler(onError);
        gError = mError;
        static Display* display = [] {
            XSetIOErrorHandler(onConnectionLost);
            return XOpenDisplay(nullptr);
        }();
        mDisplay = display;
        if (!mDisplay) {
            *mError = "the display does not open";
        }
    }
    ~Connection() {
        if (mDisplay) {
            XSync(mDisplay, False);
        }
        gError = nullptr;
        XSetErrorHandler(mPrevious);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    Display* display() const { return mDisplay; }
    // Whether the requests so far went through (their errors read first).
    bool fine() {
        if (!mDisplay) {
            return false;
        }
        XSync(mDisplay, False);
        return mError->empty();
    }

private:
    std::string* mError;
    Display* mDisplay = nullptr;
    XErrorHandler mPrevious = nullptr;
};

} // namespace

bool windowsOf(int pid, std::vector<unsigned long>* windows, std::string* error) {
    windows->clear();
    Connection x(error);
    Display* d = x.display();
    if (!d) {
        return false;
    }
    Atom pidAtom = XInternAtom(d, "_NET_WM_PID", False);
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count)) {
        return x.fine();
    }
    for (unsigned int i = 0; i < count; ++i) {
        // Each window's errors on their own: one that went away meanwhile is skipped.
        error->clear();
        XWindowAttributes attributes{};
        if (!XGetWindowAttributes(d, children[i], &attributes) || !x.fine() || attributes.map_state != IsViewable) {
            continue;
        }
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(d, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after,
                               &data) == Success &&
            x.fine() && data && format == 32 && items == 1 &&
            static_cast<int>(*reinterpret_cast<unsigned long*>(data)) == pid) {
            windows->push_back(children[i]);
        }
        if (data) {
            XFree(data);
        }
    }
    if (children) {
        XFree(children);
    }
    error->clear();
    return true;
}

bool askToClose(unsigned long window, std::string* error) {
    Connection x(error);
    Display* d = x.display();
    if (!d) {
        return false;
    }
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    if (!XSendEvent(d, window, False, NoEventMask, &e) && error->empty()) {
        *error = "the close request was not sent";
    }
    return x.fine();
}

} // namespace demo_tests
