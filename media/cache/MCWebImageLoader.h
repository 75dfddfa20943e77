#pragma once

#include <memory>
#include <string>

class MCWebImageManagerDelegate;

// Whatever loads images by URL for a delegate: the image cache itself, or the cache facade in front of it. The
// prefetcher works through it.
class MCWebImageLoader {
public:
    virtual ~MCWebImageLoader() = default;
    // True when answered from memory inside the call.
    virtual bool loadImageWithURLString(const std::string& URLString,
                                        const std::shared_ptr<MCWebImageManagerDelegate>& delegate, int options) = 0;
    virtual void cancelForImageDelegate(const std::shared_ptr<MCWebImageManagerDelegate>& delegate) = 0;

    // The shared loader of the app (the cache facade), which the shared prefetcher uses; null until set.
    static std::shared_ptr<MCWebImageLoader> shared();
    static void setShared(std::shared_ptr<MCWebImageLoader> loader);
};
