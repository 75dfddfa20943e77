/*
 * Passes the events of a streamed download on to a weakly held owner and gives the finished file
 * its cached name. The file is moved before the owner hears of success, so the URL passed on names
 * the file in the cache directory. Events for an owner that is gone are dropped.
 */
#include "media/cache/MCWebVideoDownloader.h"

#include "platform/crypto/Digest.h"
#include "platform/foundation/FileUtil.h"
#include "platform/net/URL.h"

#include <cctype>

namespace {

// The extension of a URL's last path component when it is a plain one: letters and digits, at most 8.
std::string plainExtension(const std::string& URLString) {
    auto url = pf::URL::create(URLString);
    if (!url) return {};
    const std::string& path = url->path();
    // Without a slash the whole path is the last component; "/v/clip.mp4" gives "clip.mp4" and so
    // ".mp4".
    const std::string last = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
    const auto dot = last.rfind('.');
    // A dot at the very start does not begin an extension: ".mp4" yields none.
    if (dot == std::string::npos || dot == 0) return {};
    const std::string extension = last.substr(dot + 1);
    if (extension.empty() || extension.size() > 8) return {};
    // The unsigned type matters: std::isalnum is undefined for negative char values other than
    // EOF.
    for (unsigned char c : extension)
        if (!std::isalnum(c)) return {};
    return "." + extension;
}

} // namespace

std::shared_ptr<MCWebVideoDownloader> MCWebVideoDownloader::create(std::weak_ptr<MCWebVideoDownloaderDelegate> delegate,
                                                                   std::string cacheDirectory) {
    // The constructor is private, so std::make_shared could not call it.
    return std::shared_ptr<MCWebVideoDownloader>(new MCWebVideoDownloader(std::move(delegate), std::move(cacheDirectory)));
}

MCWebVideoDownloader::MCWebVideoDownloader(std::weak_ptr<MCWebVideoDownloaderDelegate> delegate,
                                           std::string cacheDirectory)
    : _cacheDirectory(std::move(cacheDirectory)), _delegate(std::move(delegate)) {}

std::string MCWebVideoDownloader::cachedFileName(const std::string& URLString) {
    return pf::sha224Hex(URLString) + plainExtension(URLString);
}

void MCWebVideoDownloader::downloadDidUpdateProgress(float progress) {
    if (auto delegate = _delegate.lock()) delegate->videoDownloaderDidUpdateProgress(*this, progress);
}

void MCWebVideoDownloader::downloadDidFinish() {
    const std::string cachedPath = pf::FileUtil::join(_cacheDirectory, cachedFileName(URLString()));
    // keepFile() is reached only after a successful move; a failed one ends as a failure without
    // error.
    if (!pf::FileUtil::move(tempPath(), cachedPath)) {
        fail(nullptr);
        return;
    }
    keepFile();
    if (auto delegate = _delegate.lock())
        delegate->videoDownloaderDidFinishWithFileURL(*this, pf::URL::fileURLWithPath(cachedPath));
}

void MCWebVideoDownloader::downloadDidFail(const std::shared_ptr<pf::Error>& error) {
    if (auto delegate = _delegate.lock()) delegate->videoDownloaderDidFailWithError(*this, error);
}
