#pragma once

#include "media/cache/MCDownloadFile.h"
#include "media/cache/MCWebVideoDownloader.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace pf {
class Error;
class Thread;
class URL;
} // namespace pf

class MCWebVideoManager;
class MCWebVideoRequest;

// What a video load tells its delegate, on the main thread. Every call is optional.
class MCWebVideoManagerDelegate {
public:
    virtual ~MCWebVideoManagerDelegate() = default;
    virtual void webVideoManagerDidFinishWithFileURL(MCWebVideoManager&, const std::shared_ptr<pf::URL>&) {}
    // `error` is null for a failure without one (a URL that failed before, an unusable URL, a file not moved).
    virtual void webVideoManagerDidFailWithError(MCWebVideoManager&, const std::shared_ptr<pf::Error>&) {}
    virtual void webVideoManagerDidUpdateProgress(MCWebVideoManager&, float) {}
};

// Turns a video URL into a local file: a file already in the cache directory ("WebVideoCache" in the Caches
// directory) answers at once; otherwise the video is downloaded on the read thread, at most two downloads at a time
// and one per URL, and moved into the cache. A delegate follows one video at a time. Loads are made on the main
// thread; cancelForDelegate, clearIdleDownloaders, clearDisk, cleanDisk and cacheSize are called on the read thread.
class MCWebVideoManager : public MCWebVideoDownloaderDelegate, public std::enable_shared_from_this<MCWebVideoManager> {
public:
    // Download even when the URL failed before; a failure then does not mark the URL.
    static constexpr int kOptionRetryFailed = 1;
    // The connection runs in the common run-loop modes of the read thread.
    static constexpr int kOptionCommonModes = 2;
    static constexpr std::size_t kMaxDownloads = 2;
    static constexpr double kMaxFileAge = 604800;
    static constexpr const char* kCacheDirectoryName = "WebVideoCache";

    // On the given read thread (by default the client core's read thread, started when it is not yet running).
    // Empties the caches' temporary directory the first time a cache is made.
    static std::shared_ptr<MCWebVideoManager> create(std::shared_ptr<pf::Thread> webThread = nullptr);
    ~MCWebVideoManager() override;
    MCWebVideoManager(const MCWebVideoManager&) = delete;
    MCWebVideoManager& operator=(const MCWebVideoManager&) = delete;

    // How the downloads write their files (by default write(2)); set before the first load.
    void setFileWriter(MCDownloadFile::Writer writer) { mFileWriter = std::move(writer); }

    // Main thread. Nothing for an empty URL or no delegate.
    void loadVideoWithURLString(const std::string& URLString, std::shared_ptr<MCWebVideoManagerDelegate> delegate,
                                int options);

    // Read thread. The delegate's requests are answered to nobody; those not yet downloading are dropped, running
    // downloads go on and still fill the cache. The delegate is known by its address alone: a cancel handed to the
    // read thread keeps no reference to it, so the caller's reference may be its last, let go on the main thread.
    void cancelForDelegate(const MCWebVideoManagerDelegate* delegate);
    void clearIdleDownloaders();
    // Deletes the cache directory and creates it empty.
    void clearDisk();
    // Deletes every file last modified 7 days ago or earlier (by the shared clock).
    void cleanDisk();
    // The bytes of every file under the cache directory.
    uint64_t cacheSize();

    const std::string& cacheDirectory() const { return _cacheDirectory; }
    // Where the URL's video is (or would be) cached.
    std::string cachePathForURLString(const std::string& URLString) const;
    const std::shared_ptr<pf::Thread>& webThread() const { return _webThread; }

    void videoDownloaderDidFinishWithFileURL(MCWebVideoDownloader& downloader,
                                             const std::shared_ptr<pf::URL>& fileURL) override;
    void videoDownloaderDidFailWithError(MCWebVideoDownloader& downloader,
                                         const std::shared_ptr<pf::Error>& error) override;
    void videoDownloaderDidUpdateProgress(MCWebVideoDownloader& downloader, float progress) override;

private:
    explicit MCWebVideoManager(std::shared_ptr<pf::Thread> webThread);

    void loadVideoWithRequest(const std::shared_ptr<MCWebVideoRequest>& request);
    void startDownloading();
    // Takes the downloader's positions out of both lists (last first), answers their delegates through `answer`,
    // then lets the downloader idle and starts what waits. Answers whether a request had option bit 0.
    bool finishPositions(MCWebVideoDownloader& downloader,
                         const std::function<void(const std::shared_ptr<MCWebVideoManagerDelegate>&)>& answer);

    std::shared_ptr<pf::Thread> _webThread;
    std::string _cacheDirectory;
    std::vector<std::shared_ptr<MCWebVideoRequest>> _downloadRequests;
    std::vector<std::shared_ptr<MCWebVideoDownloader>> _busyDownloaders;
    std::vector<std::shared_ptr<MCWebVideoDownloader>> _idleDownloaders;
    std::map<std::string, std::shared_ptr<MCWebVideoDownloader>> _downloaderForURL;
    std::set<std::string> _failedURLs;
    MCDownloadFile::Writer mFileWriter;
};
