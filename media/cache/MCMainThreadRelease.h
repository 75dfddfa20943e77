#pragma once

#include "platform/base/Thread.h"

#include <memory>
#include <utility>

// Letting go, on the main thread, of what a worker thread may hold last: a load's delegate is mostly a view, and a
// view that ends on a worker thread is torn down while the main thread's passes still walk the view tree.
namespace MCMainThreadRelease {

// Lets go of `held` at once on the main thread; elsewhere hands it to the main thread, to be let go there (or here,
// should the main run loop have ended).
template <class T>
void release(std::shared_ptr<T> held) {
    if (!held || pf::Thread::isMainThread()) return;
    pf::performOnMainThread([held = std::move(held)]() mutable { held.reset(); }, false);
}

} // namespace MCMainThreadRelease
