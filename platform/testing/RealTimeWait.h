#pragma once

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "platform/foundation/UniqueFd.h"

namespace pf {

// Real time a test waits for what another thread or process brings: a safety limit that only a fault reaches (a busy
// machine included), never a timing assumption.
inline constexpr double kRealTimeSafetyLimit = 60.0;

// Waits until `condition` holds, looking again every `stepMs` milliseconds; false once `seconds` of real time have
// passed without it.
inline bool waitInRealTime(const std::function<bool()>& condition, double seconds = kRealTimeSafetyLimit,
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
                           double seconds = kRealTimeSafetyLimit) {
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
