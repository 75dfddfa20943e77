#pragma once

#include "media/cache/MCWebImageLoader.h"
#include "media/cache/MCWebImageManagerDelegate.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace pf {
class Thread;
class UIImage;
} // namespace pf

struct MCWebImageStoreEntry {
    std::string key;
    std::optional<std::string> data;
    std::shared_ptr<const pf::UIImage> image;
    bool toDisk = true;
};

class MCWebImageManager : public MCWebImageLoader, public std::enable_shared_from_this<MCWebImageManager> {
public:
    static std::shared_ptr<MCWebImageManager> create(std::shared_ptr<pf::Thread>, std::shared_ptr<pf::Thread>) {
        return std::make_shared<MCWebImageManager>();
    }
    bool loadImageWithURLString(const std::string&, const std::shared_ptr<MCWebImageManagerDelegate>&,
                                int) override {
        return false;
    }
    void cancelForDelegate(const std::shared_ptr<MCWebImageManagerDelegate>&) {}
    void cancelForImageDelegate(const std::shared_ptr<MCWebImageManagerDelegate>&) override {}
    void clearMemoryCache() {}
    void storeKeyWithDataToDisk(const MCWebImageStoreEntry&) {}
    void clearIdleDownloaders() {}
    void clearDisk() {}
    void cleanDisk() {}
    uint64_t cacheSize() { return 0; }
};
