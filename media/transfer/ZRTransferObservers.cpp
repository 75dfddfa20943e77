/*
 * Keeps weak references to observers and calls a chosen method on those still alive. With A
 * attached before B the list is B, A, and the walk from the back reaches A first.
 */
#include "media/transfer/ZRTransferObservers.h"

#include <algorithm>

// A null argument would match an expired entry, so callers pass a live observer.
bool ZRTransferObservers::contains(const ZRVideoTransferItemDelegate* observer) const {
    return std::any_of(mObservers.begin(), mObservers.end(),
                       [observer](const auto& entry) { return entry.lock().get() == observer; });
}

void ZRTransferObservers::attach(const std::shared_ptr<ZRVideoTransferItemDelegate>& observer) {
    if (!observer || contains(observer.get())) return;
    // Observers that went away leave their places.
    std::erase_if(mObservers, [](const auto& entry) { return entry.expired(); });
    mObservers.insert(mObservers.begin(), observer);
}

void ZRTransferObservers::detach(const std::shared_ptr<ZRVideoTransferItemDelegate>& observer) {
    std::erase_if(mObservers, [&observer](const auto& entry) {
        auto live = entry.lock();
        return !live || live == observer;
    });
}

void ZRTransferObservers::call(Method method, const std::shared_ptr<ZRVideoTransferItemInterface>& item) {
    // Walks a copy, because an observer may attach or detach during its call; one attached then
    // first hears the next call.
    const auto observers = mObservers;
    for (auto it = observers.rbegin(); it != observers.rend(); ++it) {
        auto observer = it->lock();
        if (!observer || !contains(observer.get())) continue;
        ((*observer).*method)(item);
    }
}

std::size_t ZRTransferObservers::count() const {
    return static_cast<std::size_t>(
        std::count_if(mObservers.begin(), mObservers.end(), [](const auto& entry) { return !entry.expired(); }));
}
