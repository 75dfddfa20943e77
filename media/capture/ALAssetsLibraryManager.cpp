/*
 * Scans the photo library for groups that hold videos and publishes the result to weakly held
 * delegates. A scan starts from startUpdating, called directly or through the library's change
 * notification, and collects into a list of its own. On the enumeration's closing call that list
 * replaces the manager's, and the delegates are told of the poster first, then of the items.
 */
#include "media/capture/ALAssetsLibraryManager.h"

#include <algorithm>

#include "media/capture/ALGroupItem.h"
#include "platform/foundation/Error.h"

namespace {

// One slot serves both sharedManager and resetSharedManager, which a static inside sharedManager
// could not.
std::shared_ptr<ALAssetsLibraryManager>& sharedSlot() {
    static std::shared_ptr<ALAssetsLibraryManager> manager;
    return manager;
}

} // namespace

std::shared_ptr<ALAssetsLibraryManager> ALAssetsLibraryManager::sharedManager() {
    auto& slot = sharedSlot();
    // The constructor is private, which rules out std::make_shared.
    if (!slot) slot = std::shared_ptr<ALAssetsLibraryManager>(new ALAssetsLibraryManager());
    return slot;
}

void ALAssetsLibraryManager::resetSharedManager() {
    // Drops only the slot's reference: while someone else holds the old manager, it lives on and
    // keeps observing beside a new one.
    sharedSlot().reset();
}

ALAssetsLibraryManager::ALAssetsLibraryManager() : mLibrary(pf::ALAssetsLibrary::create()) {
    // The manager is not made yet as a shared object here, so the observation goes by its token, removed when the
    // manager goes.
    mLibraryObserver = pf::NotificationCenter::defaultCenter().addObserverForName(
        pf::ALAssetsLibraryChangedNotification, nullptr, nullptr,
        [this](const pf::Notification&) { assetsLibraryChanged(); });
}

// The observer block holds a raw this, so it must not outlive the manager.
ALAssetsLibraryManager::~ALAssetsLibraryManager() {
    pf::NotificationCenter::defaultCenter().removeObserver(mLibraryObserver);
}

void ALAssetsLibraryManager::assetsLibraryChanged() {
    startUpdating();
}

void ALAssetsLibraryManager::startUpdating() {
    // Each scan fills its own vector, shared by its two callbacks, so overlapping scans do not mix
    // and readers keep the old list until the end.
    auto items = std::make_shared<std::vector<std::shared_ptr<ALGroupItem>>>();
    items->reserve(10);
    // Weak, so that a running scan does not keep the manager alive; if the manager goes, the
    // result is dropped.
    std::weak_ptr<ALAssetsLibraryManager> weakSelf = weak_from_this();
    mLibrary->enumerateGroupsWithTypes(
        pf::ALAssetsGroupAll,
        [weakSelf, items](const std::shared_ptr<pf::ALAssetsGroup>& group, bool*) {
            if (group) {
                // The filter must be set before the count, which covers only the assets that pass
                // it: an album of 40 photos and no video counts 0 and is left out.
                group->setAssetsFilter(pf::ALAssetsFilter::allVideos());
                if (group->numberOfAssets() > 0) items->push_back(ALGroupItem::initWithAssetsGroup(group));
                return;
            }
            auto self = weakSelf.lock();
            if (!self) return;
            // Stored before any delegate is told, so a delegate that reads groupItems in its
            // callback sees the new list.
            self->mGroupItems = std::move(*items);
            // With no album found the earlier poster stays and its message is skipped, but the
            // items message below is still sent, so delegates learn that the list is empty.
            if (!self->mGroupItems.empty()) {
                self->mPosterImage = self->mGroupItems.back()->posterImage();
                self->callDelegateMethod(&ALAssetsLibraryManagerDelegate::assetsLibraryManagerDidUpdatePosterImage);
            }
            self->callDelegateMethod(&ALAssetsLibraryManagerDelegate::assetsLibraryManagerDidUpdateItems);
        },
        // A failed scan leaves the list and the poster as they were.
        [items](const std::shared_ptr<pf::Error>&) { items->clear(); });
}

bool ALAssetsLibraryManager::isAttached(const ALAssetsLibraryManagerDelegate* delegate) const {
    return std::any_of(mDelegates.begin(), mDelegates.end(),
                       [delegate](const auto& weak) { return weak.lock().get() == delegate; });
}

void ALAssetsLibraryManager::attachDelegate(const std::shared_ptr<ALAssetsLibraryManagerDelegate>& delegate) {
    if (!delegate || isAttached(delegate.get())) return;
    // Inserting at the front pairs with the backward walk in callDelegateMethod: attaching A, then
    // B, stores B, A and tells A, then B.
    mDelegates.insert(mDelegates.begin(), delegate);
}

void ALAssetsLibraryManager::detachDelegate(const std::shared_ptr<ALAssetsLibraryManagerDelegate>& delegate) {
    // Expired entries are swept out on the same pass, whichever delegate is being detached.
    std::erase_if(mDelegates, [&delegate](const auto& weak) {
        auto alive = weak.lock();
        return !alive || alive == delegate;
    });
}

void ALAssetsLibraryManager::callDelegateMethod(DelegateMethod method) {
    // Throws std::bad_weak_ptr unless a shared_ptr owns the manager, so this cannot be called from
    // the constructor.
    auto self = shared_from_this();
    // Walked from the back over a copy: a delegate detached meanwhile is not told any more.
    auto delegates = mDelegates;
    // Callbacks may attach or detach, which would invalidate iterators into mDelegates itself. A
    // delegate attached during the walk is not in the copy and is first told on the next call.
    for (auto it = delegates.rbegin(); it != delegates.rend(); ++it) {
        auto delegate = it->lock();
        if (delegate && isAttached(delegate.get())) ((*delegate).*method)(self);
    }
}
