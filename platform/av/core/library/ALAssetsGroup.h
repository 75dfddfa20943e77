#pragma once
#include <functional>
#include <memory>
#include <string>

#include "platform/av/core/library/ALAsset.h"
#include "platform/av/core/library/ALAssetsFilter.h"

namespace pf {

using ALAssetsGroupType = unsigned;
inline constexpr ALAssetsGroupType ALAssetsGroupLibrary = 1u << 0;
inline constexpr ALAssetsGroupType ALAssetsGroupAlbum = 1u << 1;
inline constexpr ALAssetsGroupType ALAssetsGroupEvent = 1u << 2;
inline constexpr ALAssetsGroupType ALAssetsGroupFaces = 1u << 3;
inline constexpr ALAssetsGroupType ALAssetsGroupSavedPhotos = 1u << 4;
inline constexpr ALAssetsGroupType ALAssetsGroupAll = 0xFFFFFFFFu;

inline constexpr const char* ALAssetsGroupPropertyName = "ALAssetsGroupPropertyName";
inline constexpr const char* ALAssetsGroupPropertyType = "ALAssetsGroupPropertyType";
inline constexpr const char* ALAssetsGroupPropertyPersistentID = "ALAssetsGroupPropertyPersistentID";
inline constexpr const char* ALAssetsGroupPropertyURL = "ALAssetsGroupPropertyURL";
inline constexpr long NSNotFound = 0x7fffffffffffffffL;

// An album of the library (or Saved Photos). Its asset enumeration is synchronous and reads the library as it is
// at the call; the filter stays on the group object.
class ALAssetsGroup {
public:
    explicit ALAssetsGroup(std::string albumID) : mAlbumID(std::move(albumID)) {}

    Id valueForProperty(const std::string& property) const;
    void setAssetsFilter(std::shared_ptr<ALAssetsFilter> filter) { mFilter = std::move(filter); }
    long numberOfAssets() const;
    // Calls the block with each asset and its index, then once with null and NSNotFound; *stop ends it early.
    void
    enumerateAssetsUsingBlock(const std::function<void(const std::shared_ptr<ALAsset>&, long, bool*)>& block) const;
    // The thumbnail of the album's last asset (under the group's filter), or null for an empty album.
    CGImageRef posterImage() const;
    // Albums made by the app are editable; Saved Photos is not.
    bool isEditable() const;
    // Files an asset in the album (once); false for a non-editable group or an unknown asset.
    bool addAsset(const std::shared_ptr<ALAsset>& asset);
    const std::string& albumID() const { return mAlbumID; }

private:
    std::string mAlbumID;
    std::shared_ptr<ALAssetsFilter> mFilter = ALAssetsFilter::allAssets();
};

} // namespace pf
