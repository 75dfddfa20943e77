/*
 * Counts changes to what the screen shows, in a plain counter for the main thread and an atomic
 * one for frames from other threads, and aborts debug builds on a change made off the main thread.
 */
#include "platform/ui/kit/MainThreadCheck.h"

#include <cstdio>
#include <atomic>
#include <cstdlib>

#include "platform/base/RunLoop.h"
#include "platform/base/Thread.h"

namespace pf {

namespace {
unsigned long long gChanges = 0;            // main thread only
std::atomic<unsigned long long> gFrames{0}; // any thread
} // namespace

unsigned long long UIKitChangeCount() {
    return gChanges + gFrames.load(std::memory_order_acquire);
}

void UIKitNoteNewFrame() {
    // Counted before the wake, so the woken loop can see the new total.
    gFrames.fetch_add(1, std::memory_order_release);
    RunLoop::main()->wakeUp();
}

void UIKitNoteChange() {
    ++gChanges;
}

void UIKitCheckMainThread(const char* what) {
    ++gChanges;
#ifndef NDEBUG
    if (!Thread::isMainThread()) {
        std::fprintf(stderr, "UI change off the main thread: %s\n", what);
        std::fflush(stderr);
        std::abort();
    }
#else
    (void)what;
#endif
}

} // namespace pf
