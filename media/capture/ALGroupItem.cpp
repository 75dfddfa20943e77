/*
 * Describes one album for display and lists its importable videos. The id, name and poster are
 * read once in the constructor, while the group is kept so that assetItems can enumerate it on
 * first demand.
 */
#include "media/capture/ALGroupItem.h"

#include "platform/foundation/Number.h"
#include "platform/foundation/String.h"

namespace {

std::string textProperty(const pf::ALAssetsGroup& group, const char* property) {
    // A property that is missing or not a string becomes an empty string.
    auto text = pf::as<pf::String>(group.valueForProperty(property));
    return text ? text->utf8() : std::string();
}

} // namespace

std::shared_ptr<ALGroupItem> ALGroupItem::initWithAssetsGroup(const std::shared_ptr<pf::ALAssetsGroup>& assetsGroup) {
    // Must come before the constructor, whose initialisers dereference the group.
    if (!assetsGroup) return nullptr;
    return std::shared_ptr<ALGroupItem>(new ALGroupItem(assetsGroup));
}

ALGroupItem::ALGroupItem(const std::shared_ptr<pf::ALAssetsGroup>& assetsGroup)
    : mAssetsGroup(assetsGroup), mPersistentID(textProperty(*assetsGroup, pf::ALAssetsGroupPropertyPersistentID)),
      mName(textProperty(*assetsGroup, pf::ALAssetsGroupPropertyName)) {
    if (auto poster = assetsGroup->posterImage()) mPosterImage = pf::UIImage::imageWithCGImage(poster);
}

const std::vector<std::shared_ptr<pf::ALAsset>>& ALGroupItem::assetItems() {
    // The pointer tells "not listed yet" from "listed and empty", so an album without a fitting
    // video is not enumerated again.
    if (mAssetItems) return *mAssetItems;
    mAssetItems = std::make_unique<std::vector<std::shared_ptr<pf::ALAsset>>>();
    mAssetItems->reserve(300);
    // The filter stays on the album.
    mAssetsGroup->setAssetsFilter(pf::ALAssetsFilter::allVideos());
    mAssetsGroup->enumerateAssetsUsingBlock([this](const std::shared_ptr<pf::ALAsset>& asset, long, bool*) {
        if (!asset) return; // the closing call
        auto duration = pf::as<pf::Number>(asset->valueForProperty(pf::ALAssetPropertyDuration));
        if (!duration) return;
        double seconds = duration->doubleValue();
        // Both ends count: 2.9 seconds is left out, 3.0 and 180.0 are kept, 180.5 is left out.
        if (seconds >= kMinimumDuration && seconds <= kMaximumDuration) mAssetItems->push_back(asset);
    });
    return *mAssetItems;
}
