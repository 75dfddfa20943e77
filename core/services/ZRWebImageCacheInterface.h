#pragma once

#include "platform/foundation/Object.h"
#include "platform/ui/base/CGGeometry.h"

#include <memory>
#include <string>

// A picture as the client core keeps it: the media pipeline's image object and its size in points.
struct ZRPicture {
    std::shared_ptr<const pf::Object> image;
    pf::CGSize size;
    explicit operator bool() const { return image != nullptr; }
};

// Told on the main thread how a picture load ended.
class ZRWebImageDelegate {
public:
    virtual ~ZRWebImageDelegate() = default;
    virtual void webImageManagerDidFinishWithImage(const ZRPicture& image) = 0;
    virtual void webImageManagerDidFailWithError(const std::string& /*error*/) {}
    virtual void webImageManagerDidUpdateProgress(float /*progress*/) {}
};

// The web image cache of the media pipeline: loads a picture from memory, disk or the network and returns at once.
// The delegate is not retained; a URL that failed before is tried again.
class ZRWebImageCacheInterface {
public:
    virtual ~ZRWebImageCacheInterface() = default;
    virtual void loadImageWithURLString(const std::string& url, const std::weak_ptr<ZRWebImageDelegate>& delegate) = 0;
};
