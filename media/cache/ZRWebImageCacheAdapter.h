#pragma once

#include "core/services/ZRWebImageCacheInterface.h"

#include <map>
#include <memory>
#include <string>

class ZRWebImageBridge;

// The client core's web image cache: its loads go through the web cache facade with options 1 (URLs that failed
// before are tried again), and its delegates are not retained. Each core delegate has one bridge to the facade, so
// that, as with any delegate of the image cache, a second load of one delegate replaces its first. Main thread.
class ZRWebImageCacheAdapter : public ZRWebImageCacheInterface {
public:
    // Registers a new adapter with the client core.
    static void registerService();

    void loadImageWithURLString(const std::string& url, const std::weak_ptr<ZRWebImageDelegate>& delegate) override;

private:
    std::shared_ptr<ZRWebImageBridge> bridgeFor(const std::weak_ptr<ZRWebImageDelegate>& delegate);

    // By owner of the core delegate; entries of delegates gone are dropped as new ones come.
    std::map<std::weak_ptr<ZRWebImageDelegate>, std::weak_ptr<ZRWebImageBridge>,
             std::owner_less<std::weak_ptr<ZRWebImageDelegate>>>
        mBridges;
};
