/*
 * Relays the progress, finish and failure calls of a streamed download to a weakly held delegate,
 * adding the downloader itself so that the receiver can tell which download is calling.
 */
#include "media/cache/SDMusicDownloader.h"

std::shared_ptr<SDMusicDownloader> SDMusicDownloader::create(std::weak_ptr<SDMusicDownloaderDelegate> delegate,
                                                             std::string cacheDirectory) {
    // The constructor is private, so std::make_shared could not reach it.
    return std::shared_ptr<SDMusicDownloader>(new SDMusicDownloader(std::move(delegate), std::move(cacheDirectory)));
}

SDMusicDownloader::SDMusicDownloader(std::weak_ptr<SDMusicDownloaderDelegate> delegate, std::string cacheDirectory)
    : _delegate(std::move(delegate)), _cacheDirectory(std::move(cacheDirectory)) {}

void SDMusicDownloader::downloadDidUpdateProgress(float progress) {
    if (auto delegate = _delegate.lock()) delegate->musicDownloaderDidUpdateProgress(*this, progress);
}

void SDMusicDownloader::downloadDidFinish() {
    // The locked reference keeps the delegate alive until its call returns.
    if (auto delegate = _delegate.lock()) delegate->musicDownloaderDidFinishWithFilePath(*this, tempPath());
}

void SDMusicDownloader::downloadDidFail(const std::shared_ptr<pf::Error>& error) {
    if (auto delegate = _delegate.lock()) delegate->musicDownloaderDidFailWithError(*this, error);
}
