#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "media/cache/MCWebImageDownloaderDelegate.h"
#include "media/cache/MCWebImageLoader.h"
#include "media/cache/MCWebImageManagerDelegate.h"
#include "media/cache/MCWebImageRequest.h"

namespace pf {
class Thread;
class UIImage;
} // namespace pf

class MCWebImageDownloader;

// What the disk store writes for a key: the bytes when there are some, else the picture as JPEG at quality 1.0.
struct MCWebImageStoreEntry {
    std::string key;
    std::optional<std::string> data;
    std::shared_ptr<const pf::UIImage> image;
    bool toDisk = true;
};

// Images by URL: from memory at once, else from a disk file named by the SHA-224 of the URL, else downloaded, at most
// five downloads at a time and one per URL. Answers and progress reach each request's delegate on the main thread.
// A download that fails on its way (refused, reset, timed out) marks its URL failed, and later loads without
// kMCWebImageRetryFailed are refused at once; a reply that is no picture (an error page among them) fails without an
// error, is not stored and leaves the URL free to be asked again.
//
// Three threads: the main thread owns the memory dictionary and the waiting requests and answers them; the read
// thread reads the disk and owns the download stage, the downloaders and their connections, and the failed URLs;
// the write thread writes files. Work moves between them as performs; no list is shared, so there are no locks.
class MCWebImageManager : public MCWebImageLoader,
                          public MCWebImageDownloaderDelegate,
                          public std::enable_shared_from_this<MCWebImageManager> {
public:
    // Files at least this old are cleaned.
    static constexpr double kMaxCacheAge = 604800;
    // Downloads that run at once.
    static constexpr std::size_t kMaxDownloads = 5;

    // Takes the read and the write thread (both running their run loops), removes the cache directory of an older
    // version ("ImageCache"), creates "WebImageCache" under the Caches directory when missing, and empties the
    // caches' temporary directory the first time a cache is made. On the main thread.
    static std::shared_ptr<MCWebImageManager> create(std::shared_ptr<pf::Thread> webThread,
                                                     std::shared_ptr<pf::Thread> backgroundThread);
    MCWebImageManager(std::shared_ptr<pf::Thread> webThread, std::shared_ptr<pf::Thread> backgroundThread);
    ~MCWebImageManager() override;

    // --- Main thread
    // True when answered from memory inside the call (the delegate has its image then); false otherwise, also for an
    // empty URL or no delegate. A delegate has at most one waiting load: a new one drops its others.
    bool loadImageWithURLString(const std::string& URLString,
                                const std::shared_ptr<MCWebImageManagerDelegate>& delegate, int options) override;
    // Drops the delegate's waiting loads at once, then, on the read thread, its downloads not yet started. A running
    // download goes on and still fills the cache; the delegate hears nothing more.
    void cancelForDelegate(const std::shared_ptr<MCWebImageManagerDelegate>& delegate);
    void cancelForImageDelegate(const std::shared_ptr<MCWebImageManagerDelegate>& delegate) override {
        cancelForDelegate(delegate);
    }
    void clearMemoryCache();
    // Loads asked for and not yet answered (by a picture or a failure) nor dropped: a view that asked is still
    // waiting for its picture while this is above 0.
    std::size_t waitingLoads() const { return mLoadingRequests.size(); }

    // --- Write thread
    // Writes the entry's bytes (or its picture as JPEG at quality 1.0) to the key's file, atomically: a reader or a
    // crash sees the old file or the new one, never a part. Nothing without a key, or without data and picture.
    void storeKeyWithDataToDisk(const MCWebImageStoreEntry& entry);

    // --- Read thread
    void clearIdleDownloaders();
    // Removes the cache directory and creates it empty.
    void clearDisk();
    // Removes every file last modified kMaxCacheAge seconds ago or earlier (by the shared clock).
    void cleanDisk();
    // Bytes of every file under the cache directory.
    uint64_t cacheSize();

    // --- Any thread
    // The key's file: 56 lower-case hexadecimal digits of the SHA-224 of the key, in the cache directory; "" for an
    // empty key.
    std::string cachePathForKey(const std::string& key) const;
    const std::string& cacheDirectory() const { return mCacheDirectory; }
    const std::shared_ptr<pf::Thread>& webThread() const { return mWebThread; }
    const std::shared_ptr<pf::Thread>& backgroundThread() const { return mBackgroundThread; }
    // URLs being downloaded (connected, receiving or decoding), also for loads dropped meanwhile. A download's
    // answers are on their way to the main thread before it stops counting here.
    std::size_t runningDownloads() const { return mRunningDownloads.load(std::memory_order_acquire); }
    // No picture on its way: no load waiting and no download running. Main thread.
    bool picturesIn() const { return waitingLoads() == 0 && runningDownloads() == 0; }

private:
    using RequestRef = std::shared_ptr<MCWebImageRequest>;
    using DelegateRef = std::shared_ptr<MCWebImageManagerDelegate>;

    // Read thread.
    // Whether the request joined the download stage (which then holds it until it is answered or dropped).
    bool loadImageWithRequest(const RequestRef& request);
    void startDownloading();
    void dropWaitingDownloadsOf(const MCWebImageManagerDelegate* delegate);
    std::vector<RequestRef> takeRequestsOf(const MCWebImageDownloader& downloader);
    void retire(const std::shared_ptr<MCWebImageDownloader>& downloader, const std::string& URLString);
    void countRunningDownloads();
    void imageDownloaderDidFinishWithImage(MCWebImageDownloader&, const std::shared_ptr<const pf::UIImage>&) override;
    void imageDownloaderDidFailWithError(MCWebImageDownloader&, const std::shared_ptr<pf::Error>&) override;
    void imageDownloaderDidUpdateProgress(MCWebImageDownloader&, float) override;

    // Main thread.
    void respondsRequestImage(const RequestRef& request, const std::shared_ptr<const pf::UIImage>& image);
    void respondsRequestError(const RequestRef& request, const std::shared_ptr<pf::Error>& error);
    RequestRef takeWaiting(const RequestRef& request);

    std::shared_ptr<pf::Thread> mWebThread;
    std::shared_ptr<pf::Thread> mBackgroundThread;
    std::unordered_map<std::string, std::shared_ptr<const pf::UIImage>> mMemCache; // main
    std::string mCacheDirectory;
    std::vector<RequestRef> mLoadingRequests;                                                 // main
    std::vector<RequestRef> mDownloadRequests;                                                // read
    std::vector<std::shared_ptr<MCWebImageDownloader>> mBusyDownloaders;                      // read
    std::vector<std::shared_ptr<MCWebImageDownloader>> mIdleDownloaders;                      // read
    std::unordered_map<std::string, std::shared_ptr<MCWebImageDownloader>> mDownloaderForURL; // read
    std::set<std::string> mFailedURLs;                                                        // read
    std::atomic<std::size_t> mRunningDownloads{0}; // written on the read thread: mDownloaderForURL's size
};
