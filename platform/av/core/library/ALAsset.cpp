/*
 * Turns a stored library record into what callers see: a URL, raw bytes, a decoded bitmap,
 * properties and thumbnails. ALAsset and ALAssetRepresentation each hold a copy of the record, and
 * the file behind it is opened again at each request, so nothing decoded is kept between calls.
 * Both thumbnails start from picture(), which yields an upright bitmap for a photo or the opening
 * frame for a video, and then go through scaled(). A failure at any stage of making a picture
 * travels up as a null image.
 */
#include "platform/av/core/library/ALAsset.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/av/core/AVAssetImageGenerator.h"
#include "platform/av/core/AVVideoComposition.h"

#include "platform/foundation/Error.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Literals.h"
#include "platform/net/URL.h"
#include "platform/ui/graphics/ImageCodec.h"
#include "platform/ui/graphics/UIGraphics.h"
#include "platform/ui/graphics/UIImage.h"

namespace pf {

std::shared_ptr<URL> ALAssetRepresentation::url() const {
    return URL::create(PhotoLibraryStore::urlOf(mAsset));
}

// Measured by seeking to the end of the file at each call. A file that cannot be opened gives 0,
// the same answer as an empty one.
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

// A short read is a success: with a 10-byte file, offset 8 and length 4 return 2 and leave the
// error alone. Offset 10 reads nothing and sets the error, as do a negative offset and a missing
// file. A length of 0 returns 0 without an error, so callers must not take 0 alone as failure.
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
        // A photo gets null rather than 0, so the absence of a duration can be told from a very
        // short video.
        return mAsset.kind == "video" ? num(mAsset.duration) : nullptr;
    }
    if (property == ALAssetPropertyAssetURL) {
        return str(PhotoLibraryStore::urlOf(mAsset));
    }
    return nullptr;
}

namespace {

// The image scaled to width x height through pixel buffers.
CGImageRef scaled(const CGImageRef& image, int width, int height) {
    // A null image passes straight through, which lets callers hand over an unchecked crop. An
    // image already of the right size is returned itself, not copied.
    if (!image || (image->width() == width && image->height() == height)) {
        return image;
    }
    CVPixelBufferRef source, out;
    CVPixelBufferCreate(nullptr, image->width(), image->height(), kCVPixelFormatType_32BGRA, nullptr, &source);
    CVPixelBufferCreate(nullptr, width, height, kCVPixelFormatType_32BGRA, nullptr, &out);
    if (!source || !out) {
        return nullptr;
    }
    for (int y = 0; y < image->height(); ++y) {
        std::memcpy(source->baseAddress() + static_cast<size_t>(y) * source->bytesPerRow(),
                    image->pixels() + static_cast<size_t>(y) * image->bytesPerRow(), image->bytesPerRow());
    }
    // Each axis has its own factor, so the target is filled exactly even when rounding has shifted
    // the aspect a little: 640 x 480 to 150 x 113 uses 0.2344 across and 0.2354 down.
    renderTransformed(*source,
                      CGAffineTransformMakeScale(static_cast<CGFloat>(width) / image->width(),
                                                 static_cast<CGFloat>(height) / image->height()),
                      *out);
    return CGImage::create(width, height, out->baseAddress(), static_cast<int>(out->bytesPerRow()), image->hasAlpha());
}

} // namespace

CGImageRef ALAssetRepresentation::fullResolutionImage() const {
    if (mAsset.kind != "photo") {
        return nullptr;
    }
    // An unreadable file and undecodable data both end as null. The saved orientation is not
    // applied here; picture() does that.
    auto bytes = FileUtil::readFile(path());
    if (!bytes) {
        return nullptr;
    }
    auto decoded = ImageCodec::decode(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size());
    return decoded ? decoded->image : nullptr;
}

CGImageRef ALAsset::picture() const {
    if (mAsset.kind == "photo") {
        auto representation = defaultRepresentation();
        auto bitmap = representation->fullResolutionImage();
        // An upright photo needs no redraw, so the decoded bitmap is returned as it is.
        if (!bitmap || representation->orientation() == ALAssetOrientationUp) {
            return bitmap;
        }
        // The cast relies on ALAssetOrientation having the same numeric values as
        // UIImageOrientation. Drawing the image then applies the turn, and the scale of 1 keeps
        // one point equal to one pixel.
        auto image =
            UIImage::imageWithCGImage(bitmap, 1, static_cast<UIImageOrientation>(representation->orientation()));
        UIGraphicsBeginImageContextWithOptions(image->size(), !bitmap->hasAlpha(), 1);
        image->drawInRect(CGRect{CGPoint{0, 0}, image->size()});
        auto upright = UIGraphicsGetImageFromCurrentImageContext();
        // The image must be taken before this call, which ends the context begun above; a return
        // added between the two would leave that context on the stack.
        UIGraphicsEndImageContext();
        return upright ? upright->CGImage() : nullptr;
    }
    auto generator = AVAssetImageGenerator::assetImageGeneratorWithAsset(
        AVURLAsset::assetWithPath(PhotoLibraryStore::pathOf(mAsset)));
    // Without this a video recorded with a rotation in its track would give a sideways thumbnail.
    generator->setAppliesPreferredTrackTransform(true);
    return generator->copyCGImageAtTime(kCMTimeZero, nullptr, nullptr);
}

CGImageRef ALAsset::aspectRatioThumbnail() const {
    auto full = picture();
    if (!full) {
        return nullptr;
    }
    // The 1.0 keeps small pictures from being enlarged. For 640 x 480 the factors are 0.234 and
    // 0.3125; the smaller wins, giving 150 x 113, since 112.5 rounds up.
    double fit = std::min({1.0, static_cast<double>(kThumbnailSize) / full->width(),
                           static_cast<double>(kThumbnailSize) / full->height()});
    // The lower bound of 1 matters for extreme shapes: 1000 x 2 scales by 0.15 and its height
    // would round to 0.
    return scaled(full, std::max(1, static_cast<int>(std::lround(full->width() * fit))),
                  std::max(1, static_cast<int>(std::lround(full->height() * fit))));
}

CGImageRef ALAsset::thumbnail() const {
    auto full = picture();
    if (!full) {
        return nullptr;
    }
    // The shorter side sets the crop and the excess is split evenly: 640 x 480 gives a 480 square
    // starting at x 80, y 0. Unlike aspectRatioThumbnail(), a picture smaller than the thumbnail
    // is enlarged to fill it.
    int side = std::min(full->width(), full->height());
    auto square =
        CGImageCreateWithImageInRect(full, CGRect{CGPoint{static_cast<CGFloat>((full->width() - side) / 2),
                                                          static_cast<CGFloat>((full->height() - side) / 2)},
                                                  CGSize{static_cast<CGFloat>(side), static_cast<CGFloat>(side)}});
    return scaled(square, kThumbnailSize, kThumbnailSize);
}

std::shared_ptr<ALAssetRepresentation> ALAsset::defaultRepresentation() const {
    return std::make_shared<ALAssetRepresentation>(mAsset);
}

} // namespace pf
