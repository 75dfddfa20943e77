#pragma once

#include <memory>
#include <vector>

#include "platform/av/core/library/ALAssetsLibrary.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/graphics/UIImage.h"

class ALAssetsLibraryManager;
class ALGroupItem;

// Told on the main thread when a scan of the photo library ends.
class ALAssetsLibraryManagerDelegate {
public:
    virtual ~ALAssetsLibraryManagerDelegate() = default;
    virtual void assetsLibraryManagerDidUpdatePosterImage(const std::shared_ptr<ALAssetsLibraryManager>& /*manager*/) {}
    virtual void assetsLibraryManagerDidUpdateItems(const std::shared_ptr<ALAssetsLibraryManager>& /*manager*/) {}
};

// The shared scanner of the photo library: lists the albums that hold videos, keeps the poster of the last one and
// tells its delegates. Every library change starts a new scan; scans may overlap, each replacing the list when it
// ends. A failed scan (a library the user denied) changes nothing and tells nobody. Main thread only.
class ALAssetsLibraryManager : public std::enable_shared_from_this<ALAssetsLibraryManager> {
public:
    using DelegateMethod =
        void (ALAssetsLibraryManagerDelegate::*)(const std::shared_ptr<ALAssetsLibraryManager>& manager);

    // Made on first use.
    static std::shared_ptr<ALAssetsLibraryManager> sharedManager();
    // Tests: lets go of the shared manager (it stops observing the library when it goes); the next use makes a new
    // one.
    static void resetSharedManager();

    ~ALAssetsLibraryManager();
    ALAssetsLibraryManager(const ALAssetsLibraryManager&) = delete;
    ALAssetsLibraryManager& operator=(const ALAssetsLibraryManager&) = delete;

    // Starts a scan; it ends on the main run loop.
    void startUpdating();
    // The manager keeps no state of a running scan: a scan under way runs to its end, and isUpdating answers NO.
    void stopUpdating() {}
    bool isUpdating() const { return false; }

    // Delegates are not retained, each is there once, and they are told in the order in which they were attached.
    void attachDelegate(const std::shared_ptr<ALAssetsLibraryManagerDelegate>& delegate);
    void detachDelegate(const std::shared_ptr<ALAssetsLibraryManagerDelegate>& delegate);
    // Tells every delegate still alive, the manager kept alive meanwhile.
    void callDelegateMethod(DelegateMethod method);

    // Null until a scan found an album with videos.
    const pf::UIImageRef& posterImage() const { return mPosterImage; }
    const std::vector<std::shared_ptr<ALGroupItem>>& groupItems() const { return mGroupItems; }

private:
    ALAssetsLibraryManager();
    void assetsLibraryChanged();
    bool isAttached(const ALAssetsLibraryManagerDelegate* delegate) const;

    std::shared_ptr<pf::ALAssetsLibrary> mLibrary;
    std::vector<std::shared_ptr<ALGroupItem>> mGroupItems;
    pf::UIImageRef mPosterImage;
    // Newest first: walked from the back, the first attached is told first.
    std::vector<std::weak_ptr<ALAssetsLibraryManagerDelegate>> mDelegates;
    pf::ObserverToken mLibraryObserver;
};
