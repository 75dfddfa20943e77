#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/Notification.h"

namespace pf {

class DispatchQueue;

// Names an observation, for removal.
struct ObserverToken {
    uint64_t id = 0;
    explicit operator bool() const { return id != 0; }
    bool operator==(const ObserverToken&) const = default;
};

// Delivers notifications to observers, synchronously on the posting thread, in the order the observers were added.
// - A name filter that is empty matches every name; an object filter that is null matches every object, otherwise
//   only that very object (identity, not equality; an object filter that has gone away matches nothing).
// - Observers are not owned: an observer given as a weak pointer is called only while it is alive, and its entries
//   disappear with it.
// - Removing an observer during a post is safe: a removed observer that has not been called yet is not called.
//   An observer added during a post is not called by that post.
class NotificationCenter {
public:
    using Callback = std::function<void(const Notification&)>;

    static NotificationCenter& defaultCenter();

    NotificationCenter();
    ~NotificationCenter();
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    // An observer object (not owned; null means none: the entry then lives until removed by its token).
    ObserverToken addObserver(const std::weak_ptr<const void>& observer, const std::string& name, const Id& object,
                              Callback callback);
    // A block observer; with a queue the callback is run asynchronously there (a removal before it runs cancels it),
    // without one synchronously on the posting thread. The entry lives until removed by its token.
    ObserverToken addObserverForName(const std::string& name, const Id& object,
                                     const std::shared_ptr<DispatchQueue>& queue, Callback callback);

    void removeObserver(ObserverToken token);
    // Every entry of the observer matching the name (empty: any) and object (null: any). The raw pointer must be
    // the one the observer was registered with (the weak pointer's own pointer); the weak form compares owners, so
    // any pointer to the same object (another base class) will do.
    void removeObserver(const void* observer, const std::string& name = {}, const Id& object = nullptr);
    void removeObserver(const std::weak_ptr<const void>& observer, const std::string& name = {},
                        const Id& object = nullptr);

    void postNotification(const std::shared_ptr<Notification>& notification);
    void postNotification(const std::string& name, const Id& object = nullptr,
                          const std::shared_ptr<Dictionary>& userInfo = nullptr);
    // Posts from the main queue: asynchronously, in order with the main queue's other blocks.
    void postNotificationOnMainQueue(const std::string& name, const Id& object = nullptr,
                                     const std::shared_ptr<Dictionary>& userInfo = nullptr);

    // Number of live entries (for tests).
    std::size_t observerCount() const;

private:
    struct Entry;
    std::vector<std::shared_ptr<Entry>> snapshot(const std::string& name, const Object* object);
    void deliver(const std::shared_ptr<Entry>& entry, const std::shared_ptr<Notification>& notification);
    void removeMatching(const std::function<bool(const Entry&)>& isObserver, const std::string& name, const Id& object);

    mutable std::mutex mMutex;
    std::vector<std::shared_ptr<Entry>> mEntries;
    uint64_t mNextId = 1;
};

} // namespace pf
