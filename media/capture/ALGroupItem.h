#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/av/core/library/ALAssetsGroup.h"
#include "platform/ui/graphics/UIImage.h"

// An album of the photo library that holds videos, as the import lists it: its persistent id, name and poster
// picture, read when the item is made, and its videos of 3 to 180 seconds, listed on the first request and kept.
// Main thread only.
class ALGroupItem {
public:
    // The shortest and longest video listed, in seconds (both included).
    static constexpr double kMinimumDuration = 3.0;
    static constexpr double kMaximumDuration = 180.0;

    static std::shared_ptr<ALGroupItem> initWithAssetsGroup(const std::shared_ptr<pf::ALAssetsGroup>& assetsGroup);

    // The album's videos of 3 to 180 seconds: built on the first call, synchronously; later calls answer the same
    // list without reading the library again.
    const std::vector<std::shared_ptr<pf::ALAsset>>& assetItems();
    const std::string& persistentID() const { return mPersistentID; }
    const std::string& name() const { return mName; }
    // Null when the album had no poster picture.
    const pf::UIImageRef& posterImage() const { return mPosterImage; }

private:
    explicit ALGroupItem(const std::shared_ptr<pf::ALAssetsGroup>& assetsGroup);

    std::shared_ptr<pf::ALAssetsGroup> mAssetsGroup;
    std::string mPersistentID;
    std::string mName;
    pf::UIImageRef mPosterImage;
    std::unique_ptr<std::vector<std::shared_ptr<pf::ALAsset>>> mAssetItems;
};
