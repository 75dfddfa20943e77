#include "platform/ui/kit/MainThreadCheck.h"

#include <cstdio>
#include <cstdlib>

#include "platform/base/Thread.h"

namespace pf {

void UIKitCheckMainThread(const char* what) {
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
