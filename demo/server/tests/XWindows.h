// The test's own X calls, on one connection of the test's (Xlib apart from the test: its macros collide with
// GoogleTest's names). An X error in them is a failure of the test said in words, never Xlib's default handler,
// which ends the process.
#pragma once

#include <string>
#include <vector>

namespace demo_tests {

// The viewable top-level windows that name `pid` as their process (_NET_WM_PID), in stacking order. A window that
// goes away while it is looked at is left out. False, with why in `error`, when the display does not open.
bool windowsOf(int pid, std::vector<unsigned long>* windows, std::string* error);

// Asks the window to close, as a window manager's close button does (no window manager runs under Xvfb). False,
// with the X error in words in `error`, when the request failed (a window that is gone).
bool askToClose(unsigned long window, std::string* error);

} // namespace demo_tests
