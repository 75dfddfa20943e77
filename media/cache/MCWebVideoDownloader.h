#pragma once

#include "media/cache/MCStreamedDownload.h"

#include <memory>
#include <string>

namespace pf {
class Error;
class URL;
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
class MCWebVideoDownloader : public MCStreamedDownload {
public:
    static std::shared_ptr<MCWebVideoDownloader> create(std::weak_ptr<MCWebVideoDownloaderDelegate> delegate,
                                                        std::string cacheDirectory);

    // The cached file of a URL: the SHA-224 of the URL string in lower-case hexadecimal, followed by the extension of
    // the URL's last path component when it has a plain one (".mp4").
    static std::string cachedFileName(const std::string& URLString);

    std::shared_ptr<MCWebVideoDownloaderDelegate> delegate() const { return _delegate.lock(); }

protected:
    void downloadDidUpdateProgress(float progress) override;
    void downloadDidFinish() override;
    void downloadDidFail(const std::shared_ptr<pf::Error>& error) override;

private:
    MCWebVideoDownloader(std::weak_ptr<MCWebVideoDownloaderDelegate> delegate, std::string cacheDirectory);

    std::string _cacheDirectory;
    std::weak_ptr<MCWebVideoDownloaderDelegate> _delegate;
};
