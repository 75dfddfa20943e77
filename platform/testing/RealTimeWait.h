#pragma once

#include <poll.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "platform/foundation/UniqueFd.h"

namespace pf {

// Real time a test waits for what another thread or process brings when nothing says how long its program may run
// (a program started by hand): a safety limit that only a fault reaches (a busy machine included), never a timing
// assumption.
inline constexpr double kRealTimeSafetyLimit = 60.0;

namespace detail {
// When the test program started (its static initialisation), which its limit counts from.
inline const std::chrono::steady_clock::time_point gProgramStart = std::chrono::steady_clock::now();
} // namespace detail

// The safety limit of a wait, in real time: what is left of the program's own limit, which CTest's registration gives
// it in KM_TEST_TIMEOUT (seconds from its start, the limit after which CTest ends it), less a margin in which a wait
// that never ended says so and the test ends what it started. So no wait gives up before the program's limit: a slow
// machine makes a test slow, only a hang fails it, and the failure names the wait that hung. 0 once that time is
// spent; `unlimited` (kRealTimeSafetyLimit unless a wait says more) without a limit.
inline double realTimeSafetyLimit(double unlimited = kRealTimeSafetyLimit) {
    static const double limit = [] {
        const char* text = std::getenv("KM_TEST_TIMEOUT");
        char* end = nullptr;
        const double seconds = text ? std::strtod(text, &end) : 0;
        return end && *end == '\0' && std::isfinite(seconds) ? seconds : 0.0;
    }();
    if (limit <= 0) return unlimited;
    const double margin = std::max(30.0, limit / 10);
    const double spent =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - detail::gProgramStart).count();
    return std::max(0.0, limit - margin - spent);
}

// A socket's blocking reads give up after the safety limit (at least a second: a limit of 0 would never end them), for
// a reply that never comes.
inline void limitReads(int fd) {
    timeval limit{static_cast<time_t>(std::max(1.0, realTimeSafetyLimit())), 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
}

// Waits until `condition` holds, looking again every `stepMs` milliseconds; false once `seconds` of real time have
// passed without it.
inline bool waitInRealTime(const std::function<bool()>& condition, double seconds = realTimeSafetyLimit(),
                           int stepMs = 5) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(stepMs));
    }
    return true;
}

// Waits until `condition` holds, looking again whenever a name appears in `directory` (made, linked or renamed into
// it); false once `seconds` of real time have passed without it, or when the directory cannot be watched.
inline bool waitForEntries(const std::string& directory, const std::function<bool()>& condition,
                           double seconds = realTimeSafetyLimit()) {
    UniqueFd watch(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK));
    if (!watch || ::inotify_add_watch(watch.get(), directory.c_str(), IN_CREATE | IN_MOVED_TO) < 0) return false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!condition()) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
        if (left <= 0) return false;
        pollfd p{watch.get(), POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left)) > 0) {
            char events[4096];
            while (::read(watch.get(), events, sizeof events) > 0) {
            }
        }
    }
    return true;
}

} // namespace pf
