#include "platform/ui/kit/MainThreadCheck.h"

#include <cstdio>
#include <cstdlib>

#include "platform/base/Thread.h"

namespace pf {

namespace {
unsigned long long gChanges = 0; // main thread only
} // namespace

unsigned long long UIKitChangeCount() {
    return gChanges;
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
