/*
 * Joins an image cache and a video cache behind one object and moves each piece of work to the
 * thread that owns the state it touches. Directory work and idle downloaders go to _webThread,
 * image stores to _backgroundThread, and sizes and clearing reports return through the main queue.
 * Posted closures hold the facade or a cache strongly, so queued work ends on live objects, while
 * the notification handlers hold the facade weakly. Making a facade has a fixed order: the
 * threads, then the caches built on them, then the observers.
 */
#include "media/cache/MCWebCacheManager.h"

#include "core/client/ZRClient.h"
#include "platform/base/DispatchQueue.h"
#include "platform/base/Thread.h"
#include "platform/ui/base/UINotifications.h"
#include "platform/ui/graphics/PixelBufferPool.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/UIDevice.h"

using namespace pf;

namespace {

// Returned by reference so that both accessors below work on the same slot. It has no lock, so
// they belong on one thread.
std::shared_ptr<MCWebCacheManager>& sharedSlot() {
    static std::shared_ptr<MCWebCacheManager> manager;
    return manager;
}

} // namespace

std::shared_ptr<MCWebCacheManager> MCWebCacheManager::sharedManager() {
    auto& slot = sharedSlot();
    if (!slot) {
        slot = create();
        // Registered with the loader as well, so that code knowing only MCWebImageLoader reaches
        // this same facade.
        MCWebImageLoader::setShared(slot);
    }
    return slot;
}

void MCWebCacheManager::setSharedManager(std::shared_ptr<MCWebCacheManager> manager) {
    // The slot takes a copy and the loader the moved original, so this line must stay first. Null
    // empties both, and the next sharedManager call fills them again.
    sharedSlot() = manager;
    MCWebImageLoader::setShared(std::move(manager));
}

bool MCWebCacheManager::sharedPicturesIn() {
    // Asks the loader slot rather than sharedManager, which would make a facade just to answer the
    // question. The cast gives null for an empty slot as well as for a loader of another kind.
    auto cache = std::dynamic_pointer_cast<MCWebCacheManager>(MCWebImageLoader::shared());
    auto images = cache ? cache->imageManager() : nullptr;
    return !images || images->picturesIn();
}

std::shared_ptr<MCWebCacheManager> MCWebCacheManager::create(std::shared_ptr<Thread> webThread,
                                                             std::shared_ptr<Thread> backgroundThread) {
    // The constructor is private, so make_shared cannot reach it.
    auto manager = std::shared_ptr<MCWebCacheManager>(new MCWebCacheManager());
    // One missing thread is enough to need the client core; with both given, it is not started
    // from here.
    if (!webThread || !backgroundThread) {
        ZRClient::initialize(); // starts the client core's worker threads when they are not running yet
    }
    manager->_webThread = webThread ? std::move(webThread) : ZRClient::coreThread();
    manager->_backgroundThread = backgroundThread ? std::move(backgroundThread) : ZRClient::backgroundThread();
    manager->_imageManager = MCWebImageManager::create(manager->_webThread, manager->_backgroundThread);
    manager->_videoManager = MCWebVideoManager::create(manager->_webThread);
    // Uses shared_from_this, which works only once a shared_ptr owns the object, so it cannot move
    // into the constructor.
    manager->observeSystem();
    return manager;
}

void MCWebCacheManager::observeSystem() {
    auto& center = NotificationCenter::defaultCenter();
    // A strong reference in the registered handlers would keep the facade alive through its own
    // registrations, and the destructor that removes them would not run.
    std::weak_ptr<MCWebCacheManager> weak = shared_from_this();
    // The pixel memory the emptied pictures leave for the next ones goes back to the system too.
    auto clear = [weak](const Notification&) {
        if (auto self = weak.lock()) {
            self->clearMemory();
            pf::PixelBufferPool::shared().purge();
        }
    };
    mObservers.push_back(center.addObserverForName(UIApplicationDidReceiveMemoryWarningNotification, nullptr,
                                                   nullptr, clear));
    if (UIDevice::currentDevice().isMultitaskingSupported()) {
        mObservers.push_back(
            center.addObserverForName(UIApplicationDidEnterBackgroundNotification, nullptr, nullptr, clear));
    }
    mObservers.push_back(center.addObserverForName(UIApplicationWillTerminateNotification, nullptr, nullptr,
                                                   [weak](const Notification&) {
                                                       if (auto self = weak.lock()) {
                                                           self->cleanDisk();
                                                       }
                                                   }));
}

// Removes whatever was registered, two or three observers depending on the device. A handler
// called from now on finds its weak reference empty and does nothing.
MCWebCacheManager::~MCWebCacheManager() {
    for (auto token : mObservers) {
        NotificationCenter::defaultCenter().removeObserver(token);
    }
}

bool MCWebCacheManager::loadImageWithURLString(const std::string& URLString,
                                               const std::shared_ptr<MCWebImageManagerDelegate>& delegate,
                                               int options) {
    return _imageManager->loadImageWithURLString(URLString, delegate, options);
}

void MCWebCacheManager::cancelForImageDelegate(const std::shared_ptr<MCWebImageManagerDelegate>& delegate) {
    _imageManager->cancelForDelegate(delegate);
}

void MCWebCacheManager::storeImage(std::shared_ptr<const UIImage> image, std::optional<std::string> imageData,
                                   const std::string& key, bool toDisk) {
    if (key.empty() || !image) {
        return;
    }
    MCWebImageStoreEntry entry;
    entry.key = key;
    entry.toDisk = toDisk;
    entry.image = std::move(image);
    entry.data = std::move(imageData);
    // Holds the image cache alone, so a queued store still completes when the facade is gone.
    std::shared_ptr<MCWebImageManager> images = _imageManager;
    _backgroundThread->perform([images, entry = std::move(entry)] { images->storeKeyWithDataToDisk(entry); });
}

void MCWebCacheManager::loadVideoWithURLString(const std::string& URLString,
                                               const std::shared_ptr<MCWebVideoManagerDelegate>& delegate,
                                               int options) {
    _videoManager->loadVideoWithURLString(URLString, delegate, options);
}

void MCWebCacheManager::cancelForVideoDelegate(const std::shared_ptr<MCWebVideoManagerDelegate>& delegate) {
    if (!delegate) {
        return;
    }
    // By address: a reference handed to the read thread could be the view's last and end it there.
    std::shared_ptr<MCWebVideoManager> videos = _videoManager;
    const MCWebVideoManagerDelegate* key = delegate.get();
    _webThread->perform([videos, key] { videos->cancelForDelegate(key); });
}

void MCWebCacheManager::queryCacheSizeWithDelegate(const std::weak_ptr<MCWebCacheManagerDelegate>& delegate) {
    auto self = shared_from_this();
    _webThread->perform([self, delegate] {
        uint64_t size = self->_imageManager->cacheSize() + self->_videoManager->cacheSize();
        // Only tests whether the delegate lives: locking it here could make this thread its last
        // holder and end it away from the main thread.
        if (delegate.expired()) {
            return;
        }
        DispatchQueue::main()->async([self, delegate, size] {
            // The delegate may have gone while the block waited in the main queue, so it is locked
            // only now.
            if (auto d = delegate.lock()) {
                d->webCacheManagerDidRetrieveCacheSize(*self, size);
            }
        });
    });
}

// The clearing happens whether or not anyone listens; the delegate decides only about the report,
// which comes once, after both directories are done.
void MCWebCacheManager::clearDiskWithDelegate(const std::weak_ptr<MCWebCacheManagerDelegate>& delegate) {
    auto self = shared_from_this();
    _webThread->perform([self, delegate] {
        self->_imageManager->clearDisk();
        self->_videoManager->clearDisk();
        if (delegate.expired()) {
            return;
        }
        DispatchQueue::main()->async([self, delegate] {
            if (auto d = delegate.lock()) {
                d->webCacheManagerDidClearDisk(*self);
            }
        });
    });
}

// Split by ownership: the picture map belongs to the main thread and is empty when this returns,
// while the downloaders belong to the read thread and go later.
void MCWebCacheManager::clearMemory() {
    _imageManager->clearMemoryCache();
    auto self = shared_from_this();
    _webThread->perform([self] {
        self->_imageManager->clearIdleDownloaders();
        self->_videoManager->clearIdleDownloaders();
    });
}

// Returns at once; the closure keeps the facade alive until both caches have gone through their
// files.
void MCWebCacheManager::cleanDisk() {
    auto self = shared_from_this();
    _webThread->perform([self] {
        self->_imageManager->cleanDisk();
        self->_videoManager->cleanDisk();
    });
}
