/*
 * Answers image requests from memory, then from disk, then from the network. A request waits in
 * mLoadingRequests on the main thread while the read thread looks at the failed URLs and the disk,
 * and queues it in mDownloadRequests if neither settles it. Answers go back to the main thread,
 * where they count only if the request still waits; downloaded bytes go to the write thread. Each
 * list and map stays on one thread and so needs no lock. On the read thread, mBusyDownloaders[i]
 * always serves mDownloadRequests[i], and requests beyond the busy count have not started.
 */
#include "media/cache/MCWebImageManager.h"

#include "app/globals/ZRGlobals.h"
#include "media/cache/MCCacheTemporaries.h"
#include "media/cache/MCMainThreadRelease.h"
#include "media/cache/MCWebImageDownloader.h"
#include "platform/base/Clock.h"
#include "platform/base/Thread.h"
#include "platform/crypto/Digest.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Logger.h"
#include "platform/foundation/Paths.h"
#include "platform/ui/graphics/UIImage.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace {

constexpr const char* kLogName = "MCWebImageManager";

// A non-empty gCachesPath replaces the platform's directory. It must be set before a manager is
// made, because the constructor works out mCacheDirectory once.
std::string cachesDirectory() {
    return gCachesPath.empty() ? pf::Paths::cachesDirectory() : gCachesPath;
}

} // namespace

// A manager must be owned by a shared_ptr: its posted closures use shared_from_this and its
// downloaders get weak_from_this.
std::shared_ptr<MCWebImageManager> MCWebImageManager::create(std::shared_ptr<pf::Thread> webThread,
                                                             std::shared_ptr<pf::Thread> backgroundThread) {
    return std::make_shared<MCWebImageManager>(std::move(webThread), std::move(backgroundThread));
}

MCWebImageManager::MCWebImageManager(std::shared_ptr<pf::Thread> webThread,
                                     std::shared_ptr<pf::Thread> backgroundThread)
    : mWebThread(std::move(webThread)), mBackgroundThread(std::move(backgroundThread)),
      mCacheDirectory(pf::FileUtil::join(cachesDirectory(), "WebImageCache")) {
    MCCacheTemporaries::clearOnce();
    const std::string old = pf::FileUtil::join(cachesDirectory(), "ImageCache");
    if (pf::FileUtil::exists(old)) pf::FileUtil::remove(old);
    if (!pf::FileUtil::isDirectory(mCacheDirectory)) pf::FileUtil::createDirectories(mCacheDirectory);
    // The write thread is the directory's only writer: it clears what a crash left mid-write once, before its first
    // store, and its stores need not look for leftovers each time.
    if (mBackgroundThread)
        mBackgroundThread->perform([directory = mCacheDirectory] { pf::FileUtil::removeStaleTemporaries(directory); });
}

// Running downloads end by themselves: they hold their manager weakly. The loads still waiting hold their
// delegates, which go to the main thread when the manager's last holder was a closure on another thread.
MCWebImageManager::~MCWebImageManager() {
    MCMainThreadRelease::release(std::move(mLoadingRequests));
    MCMainThreadRelease::release(std::move(mDownloadRequests));
}

// The SHA-224 hash in hex gives any URL a flat name of 56 characters without separators. Reads and
// stores must both go through here to meet at the same file. An empty key gives an empty path.
std::string MCWebImageManager::cachePathForKey(const std::string& key) const {
    if (key.empty()) return {};
    return pf::FileUtil::join(mCacheDirectory, pf::sha224Hex(key));
}

// ---- Main thread

bool MCWebImageManager::loadImageWithURLString(const std::string& URLString, const DelegateRef& delegate, int options) {
    // The delegate hears nothing in this case, and false here does not mean that an answer will
    // follow.
    if (URLString.empty() || !delegate) return false;
    if (auto hit = mMemCache.find(URLString); hit != mMemCache.end()) {
        // A copy of the reference, since the delegate may clear or change the memory cache during
        // the callback and so invalidate the iterator.
        auto image = hit->second;
        delegate->webImageManagerDidFinishWithImage(*this, image);
        return true;
    }
    auto request = std::make_shared<MCWebImageRequest>(URLString, delegate, options);
    for (const auto& waiting : mLoadingRequests)
        if (waiting->isEqual(*request)) return false;
    // A delegate waits for one load at a time.
    std::vector<RequestRef> dropped;
    // The removed requests are parked in dropped until the method returns, so nothing they own is
    // destroyed while the list is being rearranged.
    std::erase_if(mLoadingRequests, [&](const RequestRef& waiting) {
        if (waiting->delegate() != delegate) return false;
        dropped.push_back(waiting);
        return true;
    });
    // Must be in the list before the answer reaches the main thread, because an answer without a
    // waiting entry is discarded.
    mLoadingRequests.push_back(request);
    mWebThread->perform([self = shared_from_this(), request]() mutable {
        // A request the download stage keeps is let go later, with its answer; otherwise this is its last holder
        // here.
        if (self->loadImageWithRequest(request)) return;
        MCMainThreadRelease::release(std::move(request));
    });
    return false;
}

// Works in two steps. Removal from mLoadingRequests takes effect at once, so an answer already on
// its way finds nobody waiting. The read thread then drops downloads that have not started; one
// that is running goes on, and its picture is still cached.
void MCWebImageManager::cancelForDelegate(const DelegateRef& delegate) {
    if (!delegate) return;
    std::vector<RequestRef> dropped;
    std::erase_if(mLoadingRequests, [&](const RequestRef& waiting) {
        if (waiting->delegate() != delegate) return false;
        dropped.push_back(waiting);
        return true;
    });
    // Only the address travels, for comparison: a reference in the closure could be the delegate's
    // last and end it on the read thread.
    const MCWebImageManagerDelegate* key = delegate.get();
    mWebThread->perform([self = shared_from_this(), key] { self->dropWaitingDownloadsOf(key); });
}

void MCWebImageManager::clearMemoryCache() {
    mMemCache.clear();
}

// Finds and removes in one step, which lets a waiting entry be answered only once. Null means it
// was cancelled, replaced or already answered. The match is by isEqual, so an equal request's
// answer can serve the entry too.
MCWebImageManager::RequestRef MCWebImageManager::takeWaiting(const RequestRef& request) {
    auto found = std::find_if(mLoadingRequests.begin(), mLoadingRequests.end(),
                              [&](const RequestRef& waiting) { return waiting->isEqual(*request); });
    if (found == mLoadingRequests.end()) return nullptr;
    auto waiting = *found;
    mLoadingRequests.erase(found);
    return waiting;
}

void MCWebImageManager::respondsRequestImage(const RequestRef& request,
                                             const std::shared_ptr<const pf::UIImage>& image) {
    if (!takeWaiting(request)) return;
    if (auto delegate = request->delegate()) delegate->webImageManagerDidFinishWithImage(*this, image);
}

void MCWebImageManager::respondsRequestError(const RequestRef& request, const std::shared_ptr<pf::Error>& error) {
    // The entry leaves the list before the delegate hears, so a delegate that asks for the same
    // URL again from its callback is not turned away as a duplicate.
    if (!takeWaiting(request)) return;
    if (auto delegate = request->delegate()) delegate->webImageManagerDidFailWithError(*this, error);
}

// ---- Read thread

bool MCWebImageManager::loadImageWithRequest(const RequestRef& request) {
    // The queued request will answer for this one too: after a cancel and a new equal request, the
    // download still running serves the new waiting entry. False tells the caller that this
    // request was not kept.
    for (const auto& queued : mDownloadRequests)
        if (queued->isEqual(*request)) return false;
    dropWaitingDownloadsOf(request->delegate().get());
    auto self = shared_from_this();
    // Checked before the disk, so a URL in the failed set is refused with a null error, without
    // file or network access, unless the request asks for a retry.
    if (!(request->options() & kMCWebImageRetryFailed) && mFailedURLs.count(request->URLString())) {
        pf::performOnMainThread([self, request] { self->respondsRequestError(request, nullptr); }, false);
        return false;
    }
    const std::string path = cachePathForKey(request->URLString());
    // A file that yields no image counts as a miss and falls through to the download, whose store
    // then replaces it.
    if (auto image = pf::FileUtil::isRegularFile(path) ? pf::UIImage::imageWithContentsOfFile(path) : nullptr) {
        pf::performOnMainThread(
            [self, request, image] {
                // Filled before the answer and even if the request was cancelled meanwhile, so the
                // disk read still serves the next load.
                self->mMemCache[request->URLString()] = image;
                self->respondsRequestImage(request, image);
            },
            false);
        return false;
    }
    // Appended behind the started requests, which keeps their pairing with mBusyDownloaders
    // intact.
    mDownloadRequests.push_back(request);
    startDownloading();
    return true;
}

void MCWebImageManager::dropWaitingDownloadsOf(const MCWebImageManagerDelegate* delegate) {
    if (!delegate) return;
    std::vector<RequestRef> dropped;
    // Walks backwards over the unstarted tail only, so an erase does not shift entries still to be
    // visited. With 5 requests and 2 busy it looks at indices 4, 3 and 2. Erasing 0 or 1 would
    // pair the remaining downloaders with the wrong requests.
    for (std::size_t i = mDownloadRequests.size(); i > mBusyDownloaders.size(); --i) {
        if (mDownloadRequests[i - 1]->delegate().get() != delegate) continue;
        dropped.push_back(mDownloadRequests[i - 1]);
        mDownloadRequests.erase(mDownloadRequests.begin() + std::ptrdiff_t(i - 1));
    }
    // These may be the last references to the delegate, which must not end on this thread.
    MCMainThreadRelease::release(std::move(dropped));
}

// Fills the free places in queue order. If the limit were 4, with 3 busy and 6 requests, end would
// be 4 and only index 3 would start; the other two wait until retire calls this again.
void MCWebImageManager::startDownloading() {
    const std::size_t busy = mBusyDownloaders.size();
    const std::size_t requests = mDownloadRequests.size();
    if (busy >= requests || busy > kMaxDownloads - 1) return;
    const std::size_t end = std::min(requests, kMaxDownloads);
    for (std::size_t i = busy; i < end; ++i) {
        const auto& request = mDownloadRequests[i];
        std::shared_ptr<MCWebImageDownloader> downloader;
        // Requests for one URL share a downloader, yet each takes a place in mBusyDownloaders. The
        // limit therefore counts requests rather than connections, and one finished download
        // answers them all.
        if (auto running = mDownloaderForURL.find(request->URLString()); running != mDownloaderForURL.end()) {
            downloader = running->second;
        } else {
            if (!mIdleDownloaders.empty()) {
                downloader = mIdleDownloaders.back();
                mIdleDownloaders.pop_back();
            } else {
                downloader = MCWebImageDownloader::initWithDelegate(weak_from_this());
            }
            mDownloaderForURL[request->URLString()] = downloader;
            // The options of the first request decide how the connection runs; those that join
            // later do not change it.
            downloader->startWithURLString(request->URLString(), request->options());
        }
        // Pushed for shared downloaders too, so that it lands at index i, next to its request.
        mBusyDownloaders.push_back(downloader);
    }
    countRunningDownloads();
}

void MCWebImageManager::countRunningDownloads() {
    // Counts URLs being loaded, not requests: three requests sharing one URL count as one. The
    // atomic lets another thread read the number without a lock.
    mRunningDownloads.store(mDownloaderForURL.size(), std::memory_order_release);
}

// Removes a downloader's entries from both lists at the same index, from the back, so the other
// pairs stay aligned. With downloaders [A, B, A] and requests [r0, r1, r2], finishing A returns
// [r2, r0] and leaves B with r1. A request without a delegate is removed but not returned.
std::vector<MCWebImageManager::RequestRef> MCWebImageManager::takeRequestsOf(const MCWebImageDownloader& downloader) {
    std::vector<RequestRef> taken;
    for (std::size_t i = mBusyDownloaders.size(); i > 0; --i) {
        if (mBusyDownloaders[i - 1].get() != &downloader) continue;
        if (mDownloadRequests[i - 1]->delegate()) taken.push_back(mDownloadRequests[i - 1]);
        mBusyDownloaders.erase(mBusyDownloaders.begin() + std::ptrdiff_t(i - 1));
        mDownloadRequests.erase(mDownloadRequests.begin() + std::ptrdiff_t(i - 1));
    }
    return taken;
}

// Comes last in handling a finished download, because cancel wipes the downloader's URL and bytes;
// that is why the URL is passed separately.
void MCWebImageManager::retire(const std::shared_ptr<MCWebImageDownloader>& downloader, const std::string& URLString) {
    downloader->cancel();
    // A downloader listed twice could be handed to two URLs at once.
    if (std::find(mIdleDownloaders.begin(), mIdleDownloaders.end(), downloader) == mIdleDownloaders.end())
        mIdleDownloaders.push_back(downloader);
    if (auto mapped = mDownloaderForURL.find(URLString);
        mapped != mDownloaderForURL.end() && mapped->second == downloader)
        mDownloaderForURL.erase(mapped);
    countRunningDownloads();
    // Only after the map entry is gone; otherwise a queued request for the same URL would attach
    // to the stopped downloader and get no answer.
    startDownloading();
}

void MCWebImageManager::imageDownloaderDidFinishWithImage(MCWebImageDownloader& downloader,
                                                          const std::shared_ptr<const pf::UIImage>& image) {
    // Keeps the downloader alive while the lists let go of it, until retire files it as idle.
    auto keep = downloader.shared_from_this();
    const std::string URLString = downloader.URLString();
    auto requests = takeRequestsOf(downloader);
    const bool toDisk = std::none_of(requests.begin(), requests.end(),
                                     [](const RequestRef& r) { return r->options() & kMCWebImageNotToDisk; });
    auto self = shared_from_this();
    if (image) {
        pf::performOnMainThread(
            [self, requests = std::move(requests), image, URLString] {
                self->mMemCache[URLString] = image;
                for (const auto& request : requests)
                    self->respondsRequestImage(request, image);
            },
            false);
        // Copies the downloaded bytes before retire clears them, so the disk gets the server's own
        // encoding and not a JPEG made from the picture.
        MCWebImageStoreEntry entry{URLString, downloader.cacheData(), image, toDisk};
        mBackgroundThread->perform([self, entry = std::move(entry)] { self->storeKeyWithDataToDisk(entry); });
    } else {
        // A finished load without a picture is answered with a null error, but its URL does not
        // enter mFailedURLs and so can be asked for again.
        pf::performOnMainThread(
            [self, requests = std::move(requests)] {
                for (const auto& request : requests)
                    self->respondsRequestError(request, nullptr);
            },
            false);
    }
    retire(keep, URLString);
}

void MCWebImageManager::imageDownloaderDidFailWithError(MCWebImageDownloader& downloader,
                                                        const std::shared_ptr<pf::Error>& error) {
    auto keep = downloader.shared_from_this();
    const std::string URLString = downloader.URLString();
    auto requests = takeRequestsOf(downloader);
    // One retrying request among several is enough to keep the URL out of the failed set. If no
    // request is left, any_of is false and the URL is recorded.
    const bool retried = std::any_of(requests.begin(), requests.end(),
                                     [](const RequestRef& r) { return r->options() & kMCWebImageRetryFailed; });
    if (!retried) mFailedURLs.insert(URLString);
    pf::performOnMainThread(
        [self = shared_from_this(), requests = std::move(requests), error] {
            for (const auto& request : requests)
                self->respondsRequestError(request, error);
        },
        false);
    retire(keep, URLString);
}

void MCWebImageManager::imageDownloaderDidUpdateProgress(MCWebImageDownloader& downloader, float progress) {
    std::vector<RequestRef> paired;
    for (std::size_t i = 0; i < mBusyDownloaders.size(); ++i)
        if (mBusyDownloaders[i].get() == &downloader) {
            const auto delegate = mDownloadRequests[i]->delegate();
            if (delegate && delegate->respondsToDidUpdateProgress()) paired.push_back(mDownloadRequests[i]);
        }
    // Without an interested delegate, no closure is posted for this piece of data.
    if (paired.empty()) return;
    pf::performOnMainThread(
        [self = shared_from_this(), paired = std::move(paired), progress] {
            for (const auto& request : paired) {
                // The request may have been cancelled since the closure was posted. This only
                // looks and leaves the entry in place, because the final answer still needs it.
                const bool waiting = std::any_of(self->mLoadingRequests.begin(), self->mLoadingRequests.end(),
                                                 [&](const RequestRef& r) { return r->isEqual(*request); });
                if (waiting) request->delegate()->webImageManagerDidUpdateProgress(*self, progress);
            }
        },
        false);
}

// Busy downloaders are held by other lists and carry on; the next download without an idle one
// makes its own.
void MCWebImageManager::clearIdleDownloaders() {
    mIdleDownloaders.clear();
}

// Leaves the memory cache alone, so pictures held there are still answered.
void MCWebImageManager::clearDisk() {
    if (pf::FileUtil::exists(mCacheDirectory)) pf::FileUtil::remove(mCacheDirectory);
    pf::FileUtil::createDirectories(mCacheDirectory);
}

void MCWebImageManager::cleanDisk() {
    // With an age limit of 604800 seconds and a clock at 1000000, expiry is 395200: a file
    // modified at 395200 goes, one at 395201 stays. A disk hit does not rewrite the file, so the
    // age runs from its store.
    const double expiry = pf::Clock::currentTime() - kMaxCacheAge;
    std::error_code error;
    // Paths are gathered first and removed after the walk, so that files do not vanish under the
    // iterator. The error code makes a missing directory end the loop instead of throwing.
    std::vector<std::string> expired;
    for (std::filesystem::recursive_directory_iterator it(mCacheDirectory, error), end; !error && it != end;
         it.increment(error)) {
        if (!it->is_regular_file(error)) continue;
        const std::string path = it->path().string();
        if (auto modified = pf::FileUtil::modificationDate(path); modified && *modified <= expiry)
            expired.push_back(path);
    }
    for (const auto& path : expired)
        pf::FileUtil::remove(path);
}

// Adds file lengths in bytes, so files of 300 and 200 give 500; a missing directory gives 0.
uint64_t MCWebImageManager::cacheSize() {
    uint64_t size = 0;
    std::error_code error;
    for (std::filesystem::recursive_directory_iterator it(mCacheDirectory, error), end; !error && it != end;
         it.increment(error)) {
        std::error_code sizeError;
        if (!it->is_regular_file(sizeError)) continue;
        const auto bytes = it->file_size(sizeError);
        // On failure file_size returns the largest possible value, which would ruin the sum; such
        // a file is skipped and the walk goes on.
        if (!sizeError) size += bytes;
    }
    return size;
}

// ---- Write thread

void MCWebImageManager::storeKeyWithDataToDisk(const MCWebImageStoreEntry& entry) {
    const std::string path = cachePathForKey(entry.key);
    if (path.empty()) return;
    std::string encoded;
    // Only a view, into the entry or into encoded, which is declared out here so that the JPEG
    // bytes last until the write.
    std::string_view bytes;
    if (entry.data) {
        bytes = *entry.data;
    } else if (auto jpeg = pf::UIImageJPEGRepresentation(entry.image, 1.0)) {
        encoded = jpeg->toString();
        bytes = encoded;
    } else {
        return;
    }
    // Repeated for each store, because clearDisk removes the directory on another thread.
    pf::FileUtil::createDirectories(mCacheDirectory);
    std::string error;
    // Renamed into place, so never a cut picture; not flushed, as a picture lost with the system is fetched again.
    const bool durable = false, removesStaleTemporaries = false;
    // A failed write is only logged: the picture is then missing from the disk, and a later load
    // that misses memory downloads it again.
    if (!pf::FileUtil::writeFileAtomically(path, bytes, std::nullopt, &error, durable, removesStaleTemporaries))
        pf::Logger::log(kLogName, "cannot store " + entry.key + ": " + error);
}
