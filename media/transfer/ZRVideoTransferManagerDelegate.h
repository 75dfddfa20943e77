#pragma once

#include <memory>

class ZRVideoTransferItem;
class ZRVideoTransferManager;

// Told about the upload queue on the main thread (the followed feed, which shows the queue above its list).
class ZRVideoTransferManagerDelegate {
public:
    virtual ~ZRVideoTransferManagerDelegate() = default;
    virtual void transferManagerDidAddItem(const std::shared_ptr<ZRVideoTransferManager>& manager,
                                           const std::shared_ptr<ZRVideoTransferItem>& item) = 0;
    virtual void transferManagerDidRemoveItem(const std::shared_ptr<ZRVideoTransferManager>& manager,
                                              const std::shared_ptr<ZRVideoTransferItem>& item) = 0;
    // The item failed (a file upload or the record); its failureText says why.
    virtual void transferManagerDidFailItem(const std::shared_ptr<ZRVideoTransferManager>& /*manager*/,
                                            const std::shared_ptr<ZRVideoTransferItem>& /*item*/) {}
    // The server recorded the item's video.
    virtual void transferManagerDidFinishUploadItem(const std::shared_ptr<ZRVideoTransferManager>& manager,
                                                    const std::shared_ptr<ZRVideoTransferItem>& item) = 0;
    // Declared for the feed; the manager never sends it.
    virtual void transferManagerDidUpdateItems(const std::shared_ptr<ZRVideoTransferManager>& manager) = 0;
};
