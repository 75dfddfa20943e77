#pragma once

#include "media/cache/MCDownloadFile.h"

#include <cstdint>
#include <memory>
#include <string>

namespace pf {
class Error;
class URL;
class URLConnection;
} // namespace pf

class MCWebVideoDownloader;

// What a video downloader tells its owner, on the thread the download runs on.
class MCWebVideoDownloaderDelegate {
public:
    virtual ~MCWebVideoDownloaderDelegate() = default;
    virtual void videoDownloaderDidFinishWithFileURL(MCWebVideoDownloader& downloader,
                                                     const std::shared_ptr<pf::URL>& fileURL) = 0;
    // `error` is null when the download ended without one (an unusable URL, a file that could not be moved).
    virtual void videoDownloaderDidFailWithError(MCWebVideoDownloader& downloader,
                                                 const std::shared_ptr<pf::Error>& error) = 0;
    virtual void videoDownloaderDidUpdateProgress(MCWebVideoDownloader& downloader, float progress) = 0;
};

// Streams one URL into a temporary file of its own and, once the whole body is there, moves it to its cached name
// in the cache directory. A reply whose status is not 2xx, a body cut short, a failed write or a failed move is a
// failure, and the temporary file is removed then as on cancel. Runs on the thread that starts it.
class MCWebVideoDownloader : public std::enable_shared_from_this<MCWebVideoDownloader> {
public:
    // Option bit 1: the connection runs in the common run-loop modes of the thread.
    static constexpr int kOptionCommonModes = 2;
    static constexpr double kTimeoutInterval = 15;

    static std::shared_ptr<MCWebVideoDownloader> create(std::weak_ptr<MCWebVideoDownloaderDelegate> delegate,
                                                        std::string cacheDirectory);
    ~MCWebVideoDownloader();
    MCWebVideoDownloader(const MCWebVideoDownloader&) = delete;
    MCWebVideoDownloader& operator=(const MCWebVideoDownloader&) = delete;

    // The cached file of a URL: the SHA-224 of the URL string in lower-case hexadecimal, followed by the extension of
    // the URL's last path component when it has a plain one (".mp4").
    static std::string cachedFileName(const std::string& URLString);

    void setWriter(MCDownloadFile::Writer writer) { mFile.setWriter(std::move(writer)); }

    // Nothing while a download runs.
    void startWithURLString(const std::string& URLString, int option);
    // Stops the download, removes its temporary file and forgets the URL; nothing more is reported.
    void cancel();

    std::shared_ptr<MCWebVideoDownloaderDelegate> delegate() const { return _delegate.lock(); }
    const std::string& URLString() const { return _URLString; }
    const std::string& tempPath() const { return mFile.path(); }

private:
    class ConnectionDelegate;
    friend class ConnectionDelegate;

    MCWebVideoDownloader(std::weak_ptr<MCWebVideoDownloaderDelegate> delegate, std::string cacheDirectory);

    void didReceiveResponse(int status, long long expectedLength);
    void didReceiveData(const std::string& chunk);
    void didFinishLoading();
    void fail(const std::shared_ptr<pf::Error>& error);

    std::string _cacheDirectory;
    std::string _URLString;
    std::weak_ptr<MCWebVideoDownloaderDelegate> _delegate;
    std::shared_ptr<pf::URLConnection> _connection;
    MCDownloadFile mFile;
    uint32_t _receivedSize = 0;
    uint32_t _totalSize = 0;
    long long mExpectedLength = -1;
    uint64_t mReceivedBytes = 0;
    uint64_t mGeneration = 0; // moves on at every start and cancel: late calls of an older download are dropped
};
