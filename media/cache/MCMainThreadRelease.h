#pragma once

#include "platform/base/Thread.h"

#include <memory>
#include <utility>

// Letting go, on the main thread, of what a worker thread may hold last: a load's delegate is mostly a view, and a
// view that ends on a worker thread is torn down while the main thread's passes still walk the view tree.
namespace MCMainThreadRelease {

// Lets go of `held` (a reference, or a list of them) at once on the main thread; elsewhere hands it to the main
// thread, to be let go there (or here, should the main run loop have ended).
template <class T>
void release(T held) {
    if constexpr (requires { held.empty(); }) {
        if (held.empty()) return;
    } else {
        if (!held) return;
    }
    if (pf::Thread::isMainThread()) return;
    pf::performOnMainThread([held = std::move(held)]() mutable { T gone = std::move(held); }, false);
}

} // namespace MCMainThreadRelease
