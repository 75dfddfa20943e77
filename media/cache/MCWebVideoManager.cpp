/*
 * Answers video loads with a local file URL, from the cache directory when the file is there, else
 * after a download. The file check runs on the caller's thread; a miss moves to the web thread,
 * where requests, downloaders and failed URLs are handled, and the outcome returns on the main
 * thread. The first _busyDownloaders.size() requests are the running ones, and request i is served
 * by busy downloader i, so both lists must change together. A finished or failed download frees
 * its positions, and startDownloading then fills them.
 */
#include "media/cache/MCWebVideoManager.h"

#include "app/globals/ZRGlobals.h"
#include "core/client/ZRClient.h"
#include "media/cache/MCCacheFiles.h"
#include "media/cache/MCCacheTemporaries.h"
#include "media/cache/MCWebVideoRequest.h"
#include "platform/base/Thread.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Paths.h"
#include "platform/net/URL.h"

#include <algorithm>

std::shared_ptr<MCWebVideoManager> MCWebVideoManager::create(std::shared_ptr<pf::Thread> webThread) {
    // Without a thread of the caller's, downloads run on the client's core thread, asked for after
    // the client is initialized.
    if (!webThread) {
        ZRClient::initialize();
        webThread = ZRClient::coreThread();
    }
    return std::shared_ptr<MCWebVideoManager>(new MCWebVideoManager(std::move(webThread)));
}

MCWebVideoManager::MCWebVideoManager(std::shared_ptr<pf::Thread> webThread) : _webThread(std::move(webThread)) {
    // A non-empty gCachesPath takes the place of the platform's Caches directory.
    const std::string caches = gCachesPath.empty() ? pf::Paths::cachesDirectory() : gCachesPath;
    _cacheDirectory = pf::FileUtil::join(caches, kCacheDirectoryName);
    if (!pf::FileUtil::isDirectory(_cacheDirectory)) pf::FileUtil::createDirectories(_cacheDirectory);
    MCCacheTemporaries::clearOnce();
}

MCWebVideoManager::~MCWebVideoManager() = default;

std::string MCWebVideoManager::cachePathForURLString(const std::string& URLString) const {
    // Uses the same naming function as the downloader's final move, so a lookup finds what a
    // download left.
    return pf::FileUtil::join(_cacheDirectory, MCWebVideoDownloader::cachedFileName(URLString));
}

void MCWebVideoManager::loadVideoWithURLString(const std::string& URLString,
                                               std::shared_ptr<MCWebVideoManagerDelegate> delegate, int options) {
    // Neither case gets a callback.
    if (URLString.empty() || !delegate) return;
    const std::string path = cachePathForURLString(URLString);
    // A cached file is answered inside this call, before it returns, and never enters the request
    // list.
    if (pf::FileUtil::isRegularFile(path)) {
        delegate->webVideoManagerDidFinishWithFileURL(*this, pf::URL::fileURLWithPath(path));
        return;
    }
    auto request = std::make_shared<MCWebVideoRequest>(URLString, std::move(delegate), options);
    // The captured pointer keeps the manager alive until the web thread has taken the request.
    auto self = shared_from_this();
    pf::performOnThread(_webThread, [self, request] { self->loadVideoWithRequest(request); }, false);
}

void MCWebVideoManager::loadVideoWithRequest(const std::shared_ptr<MCWebVideoRequest>& request) {
    // Drops the delegate's earlier loads first, so that it hears only about the newest one.
    cancelForDelegate(request->delegate().get());
    for (const auto& waiting : _downloadRequests)
        if (waiting->isEqual(*request)) return;
    if (!(request->options() & kOptionRetryFailed) && _failedURLs.count(request->URLString())) {
        // Refused at once, as a failure without error.
        auto self = shared_from_this();
        auto delegate = request->delegate();
        pf::performOnMainThread([self, delegate] { delegate->webVideoManagerDidFailWithError(*self, nullptr); }, false);
        return;
    }
    _downloadRequests.push_back(request);
    startDownloading();
}

void MCWebVideoManager::cancelForDelegate(const MCWebVideoManagerDelegate* delegate) {
    if (!delegate) return;
    // Runs backwards so that an erase does not shift entries still to be visited.
    for (std::size_t i = _downloadRequests.size(); i-- > 0;) {
        if (_downloadRequests[i]->delegate().get() != delegate) continue;
        // A running request must keep its position, or later requests would be paired with the
        // wrong downloader. It only loses its delegate, and the download goes on unheard. With 2
        // busy downloaders and 4 requests, index 1 is detached while index 3 is erased.
        if (i < _busyDownloaders.size())
            _downloadRequests[i]->detachDelegate();
        else
            _downloadRequests.erase(_downloadRequests.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

void MCWebVideoManager::startDownloading() {
    const std::size_t busy = _busyDownloaders.size();
    const std::size_t requests = _downloadRequests.size();
    if (busy >= requests || busy >= kMaxDownloads) return;
    // Starts at the first request without a downloader: with 1 busy, 3 requests and room for them,
    // positions 1 and 2 are filled.
    for (std::size_t i = busy; i < std::min(requests, kMaxDownloads); ++i) {
        const auto& request = _downloadRequests[i];
        std::shared_ptr<MCWebVideoDownloader> downloader;
        // A URL already downloading is joined, not fetched twice. The shared downloader is then
        // listed once per request, and each listing counts towards kMaxDownloads.
        if (auto running = _downloaderForURL.find(request->URLString()); running != _downloaderForURL.end()) {
            downloader = running->second;
        } else {
            if (!_idleDownloaders.empty()) {
                downloader = _idleDownloaders.back();
                _idleDownloaders.pop_back();
            } else {
                downloader = MCWebVideoDownloader::create(weak_from_this(), _cacheDirectory);
                if (mFileWriter) downloader->setWriter(mFileWriter);
            }
            _downloaderForURL[request->URLString()] = downloader;
            downloader->startWithURLString(request->URLString(), request->options());
        }
        _busyDownloaders.push_back(downloader);
    }
}

bool MCWebVideoManager::finishPositions(
    MCWebVideoDownloader& downloader,
    const std::function<void(const std::shared_ptr<MCWebVideoManagerDelegate>&)>& answer) {
    // Holds the downloader while its list entries are erased, since those may be its last owners.
    auto keep = std::static_pointer_cast<MCWebVideoDownloader>(downloader.shared_from_this());
    // Copied before cancel(), so the map lookup below does not depend on what the downloader holds
    // afterwards.
    const std::string URLString = downloader.URLString();
    bool retried = false;
    // One downloader may stand at several positions, so the whole list is searched, backwards
    // because matching entries are erased from both lists.
    for (std::size_t i = _busyDownloaders.size(); i-- > 0;) {
        if (_busyDownloaders[i].get() != &downloader) continue;
        const auto request = _downloadRequests[i];
        // One retrying request is enough to keep the URL from being marked failed, even if its
        // delegate was detached.
        if (request->options() & kOptionRetryFailed) retried = true;
        if (request->delegate()) answer(request->delegate());
        _busyDownloaders.erase(_busyDownloaders.begin() + static_cast<std::ptrdiff_t>(i));
        _downloadRequests.erase(_downloadRequests.begin() + static_cast<std::ptrdiff_t>(i));
    }
    downloader.cancel();
    _idleDownloaders.push_back(keep);
    // The URL is released only if it still maps to this downloader.
    if (auto mapped = _downloaderForURL.find(URLString);
        mapped != _downloaderForURL.end() && mapped->second.get() == &downloader)
        _downloaderForURL.erase(mapped);
    return retried;
}

void MCWebVideoManager::videoDownloaderDidFinishWithFileURL(MCWebVideoDownloader& downloader,
                                                            const std::shared_ptr<pf::URL>& fileURL) {
    auto self = shared_from_this();
    finishPositions(downloader, [&](const std::shared_ptr<MCWebVideoManagerDelegate>& delegate) {
        pf::performOnMainThread(
            [self, delegate, fileURL] {
                // A finish without a file URL reaches the delegate as a failure without error.
                if (fileURL)
                    delegate->webVideoManagerDidFinishWithFileURL(*self, fileURL);
                else
                    delegate->webVideoManagerDidFailWithError(*self, nullptr);
            },
            false);
    });
    startDownloading();
}

void MCWebVideoManager::videoDownloaderDidFailWithError(MCWebVideoDownloader& downloader,
                                                        const std::shared_ptr<pf::Error>& error) {
    auto self = shared_from_this();
    // Taken before finishPositions, which cancels the downloader and puts it back among the idle
    // ones.
    const std::string URLString = downloader.URLString();
    const bool retried = finishPositions(downloader, [&](const std::shared_ptr<MCWebVideoManagerDelegate>& delegate) {
        pf::performOnMainThread([self, delegate, error] { delegate->webVideoManagerDidFailWithError(*self, error); },
                                false);
    });
    // From now on loadVideoWithRequest refuses this URL unless the load carries
    // kOptionRetryFailed.
    if (!retried && !URLString.empty()) _failedURLs.insert(URLString);
    startDownloading();
}

void MCWebVideoManager::videoDownloaderDidUpdateProgress(MCWebVideoDownloader& downloader, float progress) {
    auto self = shared_from_this();
    // Does not stop at the first match: each request sharing the downloader has its own delegate
    // to tell, and detached ones are passed over.
    for (std::size_t i = 0; i < _busyDownloaders.size() && i < _downloadRequests.size(); ++i) {
        if (_busyDownloaders[i].get() != &downloader) continue;
        if (auto delegate = _downloadRequests[i]->delegate())
            pf::performOnMainThread(
                [self, delegate, progress] { delegate->webVideoManagerDidUpdateProgress(*self, progress); }, false);
    }
}

// Busy downloaders are in another list and keep running.
void MCWebVideoManager::clearIdleDownloaders() {
    _idleDownloaders.clear();
}

// Leaves the failed URLs as they are, so a URL refused before is still refused afterwards.
void MCWebVideoManager::clearDisk() {
    MCCacheFiles::clearDirectory(_cacheDirectory);
}

void MCWebVideoManager::cleanDisk() {
    MCCacheFiles::removeFilesOlderThan(_cacheDirectory, kMaxFileAge);
}

uint64_t MCWebVideoManager::cacheSize() {
    return MCCacheFiles::totalSize(_cacheDirectory);
}
