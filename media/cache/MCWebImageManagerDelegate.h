#pragma once

#include <memory>

namespace pf {
class Error;
class UIImage;
} // namespace pf

class MCWebImageManager;

// What the image cache tells the owner of a load, on the main thread. Every call is optional.
class MCWebImageManagerDelegate {
public:
    virtual ~MCWebImageManagerDelegate() = default;
    virtual void webImageManagerDidFinishWithImage(MCWebImageManager&, const std::shared_ptr<const pf::UIImage>&) {}
    // The error of the download; null for a URL refused because it failed before, or for data that is no picture.
    virtual void webImageManagerDidFailWithError(MCWebImageManager&, const std::shared_ptr<pf::Error>&) {}
    // The fraction of the body received so far, while the size is known; only to a delegate that answers it.
    virtual void webImageManagerDidUpdateProgress(MCWebImageManager&, float) {}
    // Whether the delegate answers webImageManagerDidUpdateProgress (nothing goes to the main thread for the others).
    virtual bool respondsToDidUpdateProgress() const { return false; }
};
