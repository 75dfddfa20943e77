/*
 * Translates between two delegate interfaces: a load asked for by a core delegate goes to
 * MCWebCacheManager with a bridge as its delegate, and the bridge passes picture, error and
 * progress back. The adapter's map and the bridge hold the core delegate weakly, and the map holds
 * the bridge weakly too, so nothing here prolongs either life.
 */
#include "media/cache/ZRWebImageCacheAdapter.h"

#include "core/services/ZRCoreServices.h"
#include "media/cache/MCWebCacheManager.h"
#include "platform/foundation/Error.h"
#include "platform/ui/graphics/UIImage.h"

// Hands the image cache's answers to a core delegate, which it does not keep.
class ZRWebImageBridge : public MCWebImageManagerDelegate {
public:
    explicit ZRWebImageBridge(std::weak_ptr<ZRWebImageDelegate> delegate) : mDelegate(std::move(delegate)) {}

    void webImageManagerDidFinishWithImage(MCWebImageManager&, const std::shared_ptr<const pf::UIImage>& image) override {
        if (auto delegate = mDelegate.lock(); delegate && image) {
            delegate->webImageManagerDidFinishWithImage(ZRPicture{image, image->size()});
        }
    }
    void webImageManagerDidFailWithError(MCWebImageManager&, const std::shared_ptr<pf::Error>& error) override {
        if (auto delegate = mDelegate.lock()) {
            // A null error becomes an empty description, so the delegate still hears of the
            // failure.
            delegate->webImageManagerDidFailWithError(error ? error->localizedDescription() : std::string());
        }
    }
    void webImageManagerDidUpdateProgress(MCWebImageManager&, float progress) override {
        if (auto delegate = mDelegate.lock()) {
            delegate->webImageManagerDidUpdateProgress(progress);
        }
    }
    bool respondsToDidUpdateProgress() const override { return true; }

private:
    std::weak_ptr<ZRWebImageDelegate> mDelegate;
};

void ZRWebImageCacheAdapter::registerService() {
    ZRCoreServices::setWebImageCache(std::make_shared<ZRWebImageCacheAdapter>());
}

std::shared_ptr<ZRWebImageBridge> ZRWebImageCacheAdapter::bridgeFor(const std::weak_ptr<ZRWebImageDelegate>& delegate) {
    // Sweeps out pairs with either end gone before the look-up. Ordering by owner stays valid
    // after a delegate expires, so dead keys do not upset the map.
    for (auto it = mBridges.begin(); it != mBridges.end();) {
        it = it->first.expired() || it->second.expired() ? mBridges.erase(it) : std::next(it);
    }
    // For a new delegate the index operator inserts an empty entry, whose lock is null; the
    // assignment below then fills it.
    if (auto bridge = mBridges[delegate].lock()) {
        return bridge;
    }
    auto bridge = std::make_shared<ZRWebImageBridge>(delegate);
    // The map's reference is weak, so the returned pointer is the new bridge's only owner until
    // the caller passes it on.
    mBridges[delegate] = bridge;
    return bridge;
}

void ZRWebImageCacheAdapter::loadImageWithURLString(const std::string& url,
                                                     const std::weak_ptr<ZRWebImageDelegate>& delegate) {
    if (url.empty() || delegate.expired()) {
        return;
    }
    MCWebCacheManager::sharedManager()->loadImageWithURLString(url, bridgeFor(delegate), MCWebCacheManager::kDefaultOptions);
}
