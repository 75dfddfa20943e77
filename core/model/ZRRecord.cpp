/*
 * Keeps the observer list and calls the observers. Entries are weak, so an observer may be
 * destroyed without detaching; its entry stays in the list but is skipped.
 */
#include "core/model/ZRRecord.h"

void ZRRecord::attachDelegate(const std::shared_ptr<ZRRecordDelegate>& observer) {
    if (!observer) return;
    // Attaching again keeps the observer's existing place instead of moving it to the front.
    for (const auto& entry : mObservers)
        if (entry.lock() == observer) return;
    mObservers.insert(mObservers.begin(), observer);
}

void ZRRecord::detachDelegate(const std::shared_ptr<ZRRecordDelegate>& observer) {
    for (std::size_t i = mObservers.size(); i-- > 0;) {
        auto entry = mObservers[i].lock();
        // The second test lets a null argument remove one expired entry, the last in the list.
        if (entry == observer || (!entry && !observer)) {
            mObservers.erase(mObservers.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
    }
}

std::size_t ZRRecord::observerCount() const {
    std::size_t count = 0;
    for (const auto& entry : mObservers)
        if (!entry.expired()) ++count;
    return count;
}

template <class F> void ZRRecord::walk(F call) {
    // Holds the record until the walk ends, even if an observer drops the last other reference.
    auto keepAlive = std::static_pointer_cast<ZRRecord>(self());
    // The list is taken once, the most recently attached first: an observer that detaches during its call skips
    // nobody.
    const auto observers = mObservers;
    for (const auto& entry : observers)
        if (auto observer = entry.lock()) call(*observer, keepAlive);
}

void ZRRecord::notifyDelegates() {
    walk([](ZRRecordDelegate& observer, const std::shared_ptr<ZRRecord>& record) { observer.recordDidUpdate(record); });
}

void ZRRecord::notifyDelegatesForChangeHeight() {
    walk([](ZRRecordDelegate& observer, const std::shared_ptr<ZRRecord>& record) {
        observer.recordDidChangeHeight(record);
    });
}
