#include "platform/av/core/library/ALAsset.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/av/core/AVAssetImageGenerator.h"
#include "platform/av/core/AVVideoComposition.h"

#include "platform/foundation/Error.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Literals.h"
#include "platform/net/URL.h"

namespace pf {

std::shared_ptr<URL> ALAssetRepresentation::url() const {
    return URL::create(PhotoLibraryStore::urlOf(mAsset));
}

long long ALAssetRepresentation::size() const {
    FILE* f = std::fopen(path().c_str(), "rb");
    if (f == nullptr) {
        return 0;
    }
    std::fseek(f, 0, SEEK_END);
    long long n = std::ftell(f);
    std::fclose(f);
    return n;
}

size_t ALAssetRepresentation::getBytes(uint8_t* buffer, long long offset, size_t length,
                                       std::shared_ptr<Error>* error) const {
    FILE* f = std::fopen(path().c_str(), "rb");
    size_t n = 0;
    if (f != nullptr && offset >= 0 && std::fseek(f, offset, SEEK_SET) == 0) {
        n = std::fread(buffer, 1, length, f);
    }
    if (f != nullptr) {
        std::fclose(f);
    }
    if (n == 0 && length > 0 && error != nullptr) {
        *error = Error::createWithDescription(ALErrorDomain, ALAssetsLibraryUnknownError, "No bytes at the offset.");
    }
    return n;
}

Id ALAsset::valueForProperty(const std::string& property) const {
    if (property == ALAssetPropertyType) {
        return str(mAsset.kind == "video" ? ALAssetTypeVideo : ALAssetTypePhoto);
    }
    if (property == ALAssetPropertyDuration) {
        return mAsset.kind == "video" ? num(mAsset.duration) : nullptr;
    }
    if (property == ALAssetPropertyAssetURL) {
        return str(PhotoLibraryStore::urlOf(mAsset));
    }
    return nullptr;
}

CGImageRef ALAsset::aspectRatioThumbnail() const {
    auto generator = AVAssetImageGenerator::assetImageGeneratorWithAsset(
        AVURLAsset::assetWithPath(PhotoLibraryStore::pathOf(mAsset)));
    generator->setAppliesPreferredTrackTransform(true);
    generator->setMaximumSize(CGSize{kThumbnailSize, kThumbnailSize});
    return generator->copyCGImageAtTime(kCMTimeZero, nullptr, nullptr);
}

CGImageRef ALAsset::thumbnail() const {
    auto generator = AVAssetImageGenerator::assetImageGeneratorWithAsset(
        AVURLAsset::assetWithPath(PhotoLibraryStore::pathOf(mAsset)));
    generator->setAppliesPreferredTrackTransform(true);
    auto full = generator->copyCGImageAtTime(kCMTimeZero, nullptr, nullptr);
    if (!full) {
        return nullptr;
    }
    int side = std::min(full->width(), full->height());
    auto square =
        CGImageCreateWithImageInRect(full, CGRect{CGPoint{static_cast<CGFloat>((full->width() - side) / 2),
                                                          static_cast<CGFloat>((full->height() - side) / 2)},
                                                  CGSize{static_cast<CGFloat>(side), static_cast<CGFloat>(side)}});
    if (!square || side == kThumbnailSize) {
        return square;
    }
    // Scaled to the thumbnail's side through a pixel buffer.
    CVPixelBufferRef source, out;
    CVPixelBufferCreate(nullptr, side, side, kCVPixelFormatType_32BGRA, nullptr, &source);
    CVPixelBufferCreate(nullptr, kThumbnailSize, kThumbnailSize, kCVPixelFormatType_32BGRA, nullptr, &out);
    for (int y = 0; y < side; ++y) {
        std::memcpy(source->baseAddress() + static_cast<size_t>(y) * source->bytesPerRow(),
                    square->pixels() + static_cast<size_t>(y) * square->bytesPerRow(), source->bytesPerRow());
    }
    CGFloat scale = static_cast<CGFloat>(kThumbnailSize) / side;
    renderTransformed(*source, CGAffineTransformMakeScale(scale, scale), *out);
    return CGImage::create(kThumbnailSize, kThumbnailSize, out->baseAddress(), static_cast<int>(out->bytesPerRow()),
                           false);
}

std::shared_ptr<ALAssetRepresentation> ALAsset::defaultRepresentation() const {
    return std::make_shared<ALAssetRepresentation>(mAsset);
}

} // namespace pf
