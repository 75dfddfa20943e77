#pragma once

#include <memory>

namespace pf {
class Error;
class UIImage;
} // namespace pf

class MCWebImageDownloader;

// What an image download tells its owner, on the thread that runs it.
class MCWebImageDownloaderDelegate {
public:
    virtual ~MCWebImageDownloaderDelegate() = default;
    // The picture, or null when the bytes are no picture (an error page, whatever its body, is none).
    virtual void imageDownloaderDidFinishWithImage(MCWebImageDownloader&,
                                                   const std::shared_ptr<const pf::UIImage>&) = 0;
    // The load's error; null for a URL text that names no URL.
    virtual void imageDownloaderDidFailWithError(MCWebImageDownloader&, const std::shared_ptr<pf::Error>&) = 0;
    virtual void imageDownloaderDidUpdateProgress(MCWebImageDownloader&, float) = 0;
};
