#pragma once

#include "media/cache/MCStreamedDownload.h"

#include <memory>
#include <string>

namespace pf {
class Error;
} // namespace pf

class SDMusicDownloader;

// What a music download tells its item, on the main thread.
class SDMusicDownloaderDelegate {
public:
    virtual ~SDMusicDownloaderDelegate() = default;
    virtual void musicDownloaderDidUpdateProgress(SDMusicDownloader& downloader, float progress) = 0;
    // The whole file is in `tempPath`, flushed; the delegate moves it where it belongs.
    virtual void musicDownloaderDidFinishWithFilePath(SDMusicDownloader& downloader, const std::string& tempPath) = 0;
    // `error` is null when the download could not be made (an unusable URL).
    virtual void musicDownloaderDidFailWithError(SDMusicDownloader& downloader,
                                                 const std::shared_ptr<pf::Error>& error) = 0;
};

// One download of one music file into a temporary file of its own, on the main run loop. The temporary file is
// removed on failure, on cancel and when the downloader goes away, unless its delegate has moved it.
class SDMusicDownloader : public MCStreamedDownload {
public:
    static std::shared_ptr<SDMusicDownloader> create(std::weak_ptr<SDMusicDownloaderDelegate> delegate,
                                                     std::string cacheDirectory);

    std::shared_ptr<SDMusicDownloaderDelegate> delegate() const { return _delegate.lock(); }

protected:
    void downloadDidUpdateProgress(float progress) override;
    void downloadDidFinish() override;
    void downloadDidFail(const std::shared_ptr<pf::Error>& error) override;

private:
    SDMusicDownloader(std::weak_ptr<SDMusicDownloaderDelegate> delegate, std::string cacheDirectory);

    std::weak_ptr<SDMusicDownloaderDelegate> _delegate;
    std::string _cacheDirectory; // the music directory; the download itself does not use it
};
