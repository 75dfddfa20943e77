/*
 * Holds the process-wide share module behind a mutex; callers get their own shared_ptr, which
 * stays valid after setShared replaces the module.
 */
#include "media/transfer/ZRShareInterface.h"

#include <mutex>

namespace {

struct Slot {
    std::mutex mutex;
    std::shared_ptr<ZRShareInterface> share;
};

Slot& slot() {
    // Built on first use, whatever the order of static initialisation.
    static Slot s;
    return s;
}

} // namespace

std::shared_ptr<ZRShareInterface> ZRShareInterface::shared() {
    std::lock_guard<std::mutex> guard(slot().mutex);
    return slot().share;
}

void ZRShareInterface::setShared(std::shared_ptr<ZRShareInterface> share) {
    std::lock_guard<std::mutex> guard(slot().mutex);
    slot().share = std::move(share);
}
