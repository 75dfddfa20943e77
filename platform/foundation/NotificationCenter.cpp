/*
 * Registers callbacks by name and posting object and runs the matching ones when a notification is
 * posted. A post first collects the matching entries under mMutex, then calls them with the lock
 * released, so a callback may add or remove observers or post again. Entries are shared between
 * the list, a running post and queued blocks; the atomic removed flag tells those holders that an
 * entry has left the list. Callbacks run on the posting thread unless the entry has a queue.
 */
#include "platform/foundation/NotificationCenter.h"

#include <algorithm>
#include <atomic>

#include "platform/base/DispatchQueue.h"

namespace pf {

struct NotificationCenter::Entry {
    uint64_t id = 0;
    bool hasObserver = false;
    std::weak_ptr<const void> observer;
    const void* observerPtr = nullptr;
    std::string name;
    // Compared by address only; the weak pointer beside it shows when the object has died, since a
    // new object could get the same address.
    const Object* objectPtr = nullptr; // null: any object
    std::weak_ptr<Object> object;
    std::shared_ptr<DispatchQueue> queue;
    Callback callback;
    // Read without the mutex by deliver(), hence atomic.
    std::atomic<bool> removed{false};

    bool observerGone() const { return hasObserver && observer.expired(); }
    bool matches(const std::string& postedName, const Object* postedObject) const {
        if (!name.empty() && name != postedName) return false;
        if (objectPtr && (objectPtr != postedObject || object.expired())) return false;
        return true;
    }
};

NotificationCenter& NotificationCenter::defaultCenter() {
    static NotificationCenter* center = new NotificationCenter; // never destroyed: posts may come at exit
    return *center;
}

NotificationCenter::NotificationCenter() = default;

NotificationCenter::~NotificationCenter() = default;

ObserverToken NotificationCenter::addObserver(const std::weak_ptr<const void>& observer, const std::string& name,
                                              const Id& object, Callback callback) {
    if (!callback) return {};
    auto entry = std::make_shared<Entry>();
    // An empty observer leaves hasObserver false; such an entry is never dropped on its own, and
    // only its token can remove it.
    if (auto strong = observer.lock()) {
        entry->hasObserver = true;
        entry->observer = observer;
        entry->observerPtr = strong.get();
    }
    entry->name = name;
    entry->objectPtr = object.get();
    entry->object = object;
    entry->callback = std::move(callback);
    std::lock_guard<std::mutex> guard(mMutex);
    entry->id = mNextId++;
    mEntries.push_back(entry);
    return ObserverToken{entry->id};
}

ObserverToken NotificationCenter::addObserverForName(const std::string& name, const Id& object,
                                                     const std::shared_ptr<DispatchQueue>& queue, Callback callback) {
    if (!callback) return {};
    auto entry = std::make_shared<Entry>();
    entry->name = name;
    entry->objectPtr = object.get();
    entry->object = object;
    entry->queue = queue;
    entry->callback = std::move(callback);
    std::lock_guard<std::mutex> guard(mMutex);
    entry->id = mNextId++;
    mEntries.push_back(entry);
    return ObserverToken{entry->id};
}

void NotificationCenter::removeObserver(ObserverToken token) {
    if (!token) return;
    // Declared outside the locked block so that the callback, and whatever it captured, is
    // destroyed after the unlock; a destructor that calls the center would otherwise deadlock.
    std::shared_ptr<Entry> removed;
    {
        std::lock_guard<std::mutex> guard(mMutex);
        auto it = std::find_if(mEntries.begin(), mEntries.end(), [&](auto& e) { return e->id == token.id; });
        if (it == mEntries.end()) return;
        removed = *it;
        removed->removed.store(true);
        mEntries.erase(it);
    }
}

void NotificationCenter::removeObserver(const void* observer, const std::string& name, const Id& object) {
    if (!observer) return;
    removeMatching([observer](const Entry& e) { return e.observerPtr == observer; }, name, object);
}

void NotificationCenter::removeObserver(const std::weak_ptr<const void>& observer, const std::string& name,
                                        const Id& object) {
    removeMatching(
        [&observer](const Entry& e) {
            // Neither owned before the other means the same control block, which holds even after
            // the observer has died. hasObserver keeps an empty argument from matching entries
            // that have no observer.
            return e.hasObserver && !e.observer.owner_before(observer) && !observer.owner_before(e.observer);
        },
        name, object);
}

void NotificationCenter::removeMatching(const std::function<bool(const Entry&)>& isObserver, const std::string& name,
                                        const Id& object) {
    std::vector<std::shared_ptr<Entry>> removed; // released after the lock
    std::lock_guard<std::mutex> guard(mMutex);
    for (auto it = mEntries.begin(); it != mEntries.end();) {
        auto& e = *it;
        // An empty name or null object widens the removal. A given object removes only entries
        // registered for it, not those registered for any object.
        if (isObserver(*e) && (name.empty() || e->name == name) && (!object || e->objectPtr == object.get())) {
            e->removed.store(true);
            removed.push_back(e);
            it = mEntries.erase(it);
        } else {
            ++it;
        }
    }
}

std::vector<std::shared_ptr<NotificationCenter::Entry>> NotificationCenter::snapshot(const std::string& name,
                                                                                     const Object* object) {
    std::vector<std::shared_ptr<Entry>> matching;
    std::lock_guard<std::mutex> guard(mMutex);
    for (auto it = mEntries.begin(); it != mEntries.end();) {
        auto& e = *it;
        // Entries of dead observers are dropped here, whatever their name.
        if (e->observerGone()) {
            e->removed.store(true);
            it = mEntries.erase(it);
            continue;
        }
        if (e->matches(name, object)) matching.push_back(e);
        ++it;
    }
    return matching;
}

void NotificationCenter::deliver(const std::shared_ptr<Entry>& entry,
                                 const std::shared_ptr<Notification>& notification) {
    if (entry->removed.load()) return;
    if (entry->queue) {
        entry->queue->async([entry, notification] {
            // Checked again because the entry may have been removed while the block was waiting.
            if (!entry->removed.load()) entry->callback(*notification);
        });
        return;
    }
    if (entry->hasObserver) {
        auto alive = entry->observer.lock(); // keeps the observer alive for the call
        if (!alive) return;
        entry->callback(*notification);
        return;
    }
    entry->callback(*notification);
}

void NotificationCenter::postNotification(const std::shared_ptr<Notification>& notification) {
    if (!notification) return;
    // The list is fixed here: an observer added by a callback misses this post, while one removed
    // before its turn is skipped by deliver().
    for (auto& entry : snapshot(notification->name(), notification->object().get()))
        deliver(entry, notification);
}

void NotificationCenter::postNotification(const std::string& name, const Id& object,
                                          const std::shared_ptr<Dictionary>& userInfo) {
    postNotification(std::make_shared<Notification>(name, object, userInfo));
}

void NotificationCenter::postNotificationOnMainQueue(const std::string& name, const Id& object,
                                                     const std::shared_ptr<Dictionary>& userInfo) {
    auto notification = std::make_shared<Notification>(name, object, userInfo);
    // Observers are chosen when the block runs, not at the time of the call. The block holds a
    // plain this, so the center must still exist then.
    DispatchQueue::main()->async([this, notification] { postNotification(notification); });
}

std::size_t NotificationCenter::observerCount() const {
    std::lock_guard<std::mutex> guard(mMutex);
    std::size_t n = 0;
    // Dead observers may stay in the list until the next post, so they are left out of the count.
    for (auto& e : mEntries)
        if (!e->observerGone()) ++n;
    return n;
}

} // namespace pf
