#pragma once

#include "media/cache/MCWebImageLoader.h"
#include "media/cache/MCWebImageManager.h"
#include "media/cache/MCWebVideoManager.h"
#include "platform/foundation/NotificationCenter.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pf {
class Thread;
class UIImage;
} // namespace pf

class MCWebCacheManager;

// What the size query and the clearing tell their delegate, on the main thread. Every call is optional.
class MCWebCacheManagerDelegate {
public:
    virtual ~MCWebCacheManagerDelegate() = default;
    virtual void webCacheManagerDidRetrieveCacheSize(MCWebCacheManager&, uint64_t /*size*/) {}
    virtual void webCacheManagerDidClearDisk(MCWebCacheManager&) {}
};

// The one object through which the app loads, stores and manages downloaded images and videos. It owns the image
// and the video cache, hands their disk work to the client core's read thread and their writes to its write thread,
// reports the combined cache size and clears both caches, and frees memory when the system asks: a memory warning or
// the move to the background (where the device multitasks) empties the image memory, the app's termination cleans
// both disks of files a week old. Callers and delegates are on the main thread.
class MCWebCacheManager : public MCWebImageLoader, public std::enable_shared_from_this<MCWebCacheManager> {
public:
    // Image loads through the facade retry URLs that failed before.
    static constexpr int kDefaultOptions = 1;

    // The shared facade, made on first use on the client core's threads and kept for the life of the process.
    static std::shared_ptr<MCWebCacheManager> sharedManager();
    // Replaces the shared facade (tests: a facade of their own, or none so that the next use makes one).
    static void setSharedManager(std::shared_ptr<MCWebCacheManager> manager);
    // Whether every picture asked of the shared loader has come or failed (true for a loader that is no facade of
    // this kind). Main thread.
    static bool sharedPicturesIn();
    // A facade over caches on the given threads (by default the client core's read and write threads). Main thread.
    static std::shared_ptr<MCWebCacheManager> create(std::shared_ptr<pf::Thread> webThread = nullptr,
                                                     std::shared_ptr<pf::Thread> backgroundThread = nullptr);
    ~MCWebCacheManager() override;
    MCWebCacheManager(const MCWebCacheManager&) = delete;
    MCWebCacheManager& operator=(const MCWebCacheManager&) = delete;

    // ---- images
    // True when answered from memory inside the call.
    bool loadImageWithURLString(const std::string& URLString,
                                const std::shared_ptr<MCWebImageManagerDelegate>& delegate) {
        return loadImageWithURLString(URLString, delegate, kDefaultOptions);
    }
    bool loadImageWithURLString(const std::string& URLString,
                                const std::shared_ptr<MCWebImageManagerDelegate>& delegate, int options) override;
    void cancelForImageDelegate(const std::shared_ptr<MCWebImageManagerDelegate>& delegate) override;
    // Hands {key, toDisk, image, data} to the image cache's disk store on the write thread (the memory is left as it
    // is): the data as it is, or without data the picture as JPEG at quality 1.0. Nothing without a key or a picture.
    void storeImage(std::shared_ptr<const pf::UIImage> image, std::optional<std::string> imageData,
                    const std::string& key, bool toDisk = true);
    void storeImage(std::shared_ptr<const pf::UIImage> image, const std::string& key, bool toDisk = true) {
        storeImage(std::move(image), std::nullopt, key, toDisk);
    }

    // ---- videos
    void loadVideoWithURLString(const std::string& URLString,
                                const std::shared_ptr<MCWebVideoManagerDelegate>& delegate,
                                int options = kDefaultOptions);
    // The video cache stops answering the delegate (on the read thread, without waiting).
    void cancelForVideoDelegate(const std::shared_ptr<MCWebVideoManagerDelegate>& delegate);

    // ---- both caches
    // On the read thread adds the two caches' sizes; a delegate (not retained) hears the sum on the main thread.
    void queryCacheSizeWithDelegate(const std::weak_ptr<MCWebCacheManagerDelegate>& delegate);
    // On the read thread empties both cache directories; a delegate (not retained) hears of it on the main thread.
    void clearDiskWithDelegate(const std::weak_ptr<MCWebCacheManagerDelegate>& delegate);
    // Empties the image memory at once, then drops both caches' idle downloaders on the read thread.
    void clearMemory();
    // On the read thread deletes both caches' files a week old or older.
    void cleanDisk();

    const std::shared_ptr<MCWebImageManager>& imageManager() const { return _imageManager; }
    const std::shared_ptr<MCWebVideoManager>& videoManager() const { return _videoManager; }
    const std::shared_ptr<pf::Thread>& webThread() const { return _webThread; }
    const std::shared_ptr<pf::Thread>& backgroundThread() const { return _backgroundThread; }

private:
    MCWebCacheManager() = default;
    void observeSystem();

    std::shared_ptr<pf::Thread> _webThread;
    std::shared_ptr<pf::Thread> _backgroundThread;
    std::shared_ptr<MCWebImageManager> _imageManager;
    std::shared_ptr<MCWebVideoManager> _videoManager;
    std::vector<pf::ObserverToken> mObservers;
};
