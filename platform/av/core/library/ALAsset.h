#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "platform/av/core/library/PhotoLibraryStore.h"
#include "platform/foundation/Object.h"
#include "platform/ui/graphics/CGImage.h"

namespace pf {

class Error;
class URL;

inline constexpr const char* ALAssetPropertyType = "ALAssetPropertyType";
inline constexpr const char* ALAssetPropertyDuration = "ALAssetPropertyDuration";
inline constexpr const char* ALAssetPropertyAssetURL = "ALAssetPropertyAssetURL";
inline constexpr const char* ALAssetPropertyURLs = "ALAssetPropertyURLs";
inline constexpr const char* ALAssetTypeVideo = "ALAssetTypeVideo";
inline constexpr const char* ALAssetTypePhoto = "ALAssetTypePhoto";
inline constexpr const char* ALErrorDomain = "ALAssetsLibraryErrorDomain";
inline constexpr long ALAssetsLibraryUnknownError = -1;
inline constexpr long ALAssetsLibraryWriteFailedError = -3300;
inline constexpr long ALAssetsLibraryWriteInvalidDataError = -3301;
inline constexpr long ALAssetsLibraryWriteIncompatibleDataError = -3302;
inline constexpr long ALAssetsLibraryAccessUserDeniedError = -3311;

// How a stored picture is turned (the values of UIImageOrientation).
enum ALAssetOrientation : int {
    ALAssetOrientationUp = 0,
    ALAssetOrientationDown = 1,
    ALAssetOrientationLeft = 2,
    ALAssetOrientationRight = 3,
    ALAssetOrientationUpMirrored = 4,
    ALAssetOrientationDownMirrored = 5,
    ALAssetOrientationLeftMirrored = 6,
    ALAssetOrientationRightMirrored = 7,
};

// A file of the library's default representation.
class ALAssetRepresentation {
public:
    explicit ALAssetRepresentation(PhotoLibraryStore::Asset asset) : mAsset(std::move(asset)) {}
    std::shared_ptr<URL> url() const;
    std::string filename() const { return mAsset.id + "." + mAsset.ext; }
    long long size() const;
    // Copies up to length bytes from offset; the count copied, 0 with an error past the end or on failure.
    size_t getBytes(uint8_t* buffer, long long offset, size_t length, std::shared_ptr<Error>* error) const;
    // Photos: the bitmap as it was saved (not turned) and the orientation saved with it; null and Up for videos.
    CGImageRef fullResolutionImage() const;
    ALAssetOrientation orientation() const { return static_cast<ALAssetOrientation>(mAsset.orientation); }
    // The file itself (the media classes open it).
    std::string path() const { return PhotoLibraryStore::pathOf(mAsset); }

private:
    PhotoLibraryStore::Asset mAsset;
};

// A photo or video of the library.
class ALAsset {
public:
    explicit ALAsset(PhotoLibraryStore::Asset asset) : mAsset(std::move(asset)) {}
    // ALAssetPropertyType (a string), ALAssetPropertyDuration (a number of seconds, videos only),
    // ALAssetPropertyAssetURL (a URL string); null for others.
    Id valueForProperty(const std::string& property) const;
    std::shared_ptr<ALAssetRepresentation> defaultRepresentation() const;
    // A square picture of the video's first frame or of the upright photo (centre crop, kThumbnailSize pixels a
    // side), or null.
    CGImageRef thumbnail() const;
    // The same picture fitted into kThumbnailSize with its aspect kept, or null.
    CGImageRef aspectRatioThumbnail() const;
    static constexpr int kThumbnailSize = 150;
    const PhotoLibraryStore::Asset& record() const { return mAsset; }

private:
    // The video's first frame turned by its preferred transform, or the photo turned upright.
    CGImageRef picture() const;

    PhotoLibraryStore::Asset mAsset;
};

} // namespace pf
