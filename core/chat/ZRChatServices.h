#pragma once

#include "core/services/ZRWebImageCacheInterface.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pf {
class Dictionary;
}
class ZRVideoTransferItemInterface;

// Observer of a video transfer item, told on the main thread. Every call is optional.
class ZRVideoTransferItemDelegate {
public:
    virtual ~ZRVideoTransferItemDelegate() = default;
    // Both files are in the bucket.
    virtual void transferItemDidUploadFile(const std::shared_ptr<ZRVideoTransferItemInterface>& /*item*/) {}
    // The server recorded the video.
    virtual void transferItemDidFinishUploading(const std::shared_ptr<ZRVideoTransferItemInterface>& /*item*/) {}
    virtual void transferItemDidFail(const std::shared_ptr<ZRVideoTransferItemInterface>& /*item*/) {}
    virtual void transferItemDidUpdate(const std::shared_ptr<ZRVideoTransferItemInterface>& /*item*/) {}
    // The item asks its owner to drop it.
    virtual void transferItemDidClose(const std::shared_ptr<ZRVideoTransferItemInterface>& /*item*/) {}
};

// The media pipeline's upload of one video file and its snapshot picture to the cloud storage service.
class ZRVideoTransferItemInterface {
public:
    virtual ~ZRVideoTransferItemInterface() = default;
    // The property-list dictionary describing the item.
    virtual std::shared_ptr<pf::Dictionary> dictionary() const = 0;
    virtual void setSnapshot(const ZRPicture& picture, std::uint32_t frame) = 0;
    // Starts the file uploads; true when the item is now uploading.
    virtual bool startUploadingFile() = 0;
    // Object keys of the video and the snapshot in the bucket.
    virtual std::string fileName() const = 0;
    virtual std::string snapshotName() const = 0;
    // The share of the upload done, 0 to 1.
    virtual float progress() const = 0;
    // Observers are not retained.
    virtual void attachDelegate(const std::shared_ptr<ZRVideoTransferItemDelegate>& observer) = 0;
    virtual void detachDelegate(const std::shared_ptr<ZRVideoTransferItemDelegate>& observer) = 0;
};

// Makes transfer items: a new public-bucket item taking the file over (null when the move fails), or an item
// restored from its dictionary (null when it cannot be).
class ZRVideoTransferItemFactory {
public:
    virtual ~ZRVideoTransferItemFactory() = default;
    virtual std::shared_ptr<ZRVideoTransferItemInterface> initPublicWithPath(const std::string& path) = 0;
    virtual std::shared_ptr<ZRVideoTransferItemInterface>
    initWithDictionary(const std::shared_ptr<pf::Dictionary>& dict) = 0;
};

// PNG files of the opaque snapshot picture.
class ZRPictureCodec {
public:
    virtual ~ZRPictureCodec() = default;
    // Empty on failure.
    virtual std::vector<std::uint8_t> pngData(const ZRPicture& picture) = 0;
    // No picture for data that is not a readable image.
    virtual ZRPicture pictureWithData(const std::vector<std::uint8_t>& data) = 0;
};

// The chat's start-up registration. What the chat needs of the subsystems above the core (the message sound, the
// transfer items, the picture codec) is registered with ZRCoreServices.
class ZRChatServices {
public:
    // Info key of the public bucket's download base address.
    static constexpr const char* kPublicBucketBaseKey = "ZRPublicBucketBaseURL";

    // Registers the chat's reply classes and the chat database of the client hub.
    static void registerChat();
};
