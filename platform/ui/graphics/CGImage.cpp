#include "platform/ui/graphics/CGImage.h"

#include <cstring>

namespace pf {

std::shared_ptr<const CGImage> CGImage::create(int width, int height, const uint8_t* pixels, int bytesPerRow,
                                               bool hasAlpha) {
    if (width <= 0 || height <= 0 || !pixels || bytesPerRow < width * 4) {
        return nullptr;
    }
    std::vector<uint8_t> copy(std::size_t(width) * 4 * std::size_t(height));
    for (int y = 0; y < height; ++y) {
        std::memcpy(copy.data() + std::size_t(y) * width * 4, pixels + std::size_t(y) * bytesPerRow,
                    std::size_t(width) * 4);
    }
    return adopt(width, height, std::move(copy), hasAlpha);
}

std::shared_ptr<const CGImage> CGImage::adopt(int width, int height, std::vector<uint8_t> pixels, bool hasAlpha) {
    if (width <= 0 || height <= 0 || pixels.size() != std::size_t(width) * 4 * std::size_t(height)) {
        return nullptr;
    }
    std::shared_ptr<CGImage> image(new CGImage);
    image->mWidth = width;
    image->mHeight = height;
    image->mHasAlpha = hasAlpha;
    image->mPixels = std::move(pixels);
    return image;
}

uint32_t CGImage::pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= mWidth || y >= mHeight) {
        return 0;
    }
    const uint8_t* p = mPixels.data() + (std::size_t(y) * mWidth + x) * 4;
    return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

CGImageRef CGImageCreateWithImageInRect(const CGImageRef& image, CGRect rect) {
    if (!image) {
        return nullptr;
    }
    CGRect cut =
        CGRectIntersection(CGRectIntegral(rect), CGRectMake(0, 0, CGFloat(image->width()), CGFloat(image->height())));
    if (CGRectIsEmpty(cut)) {
        return nullptr;
    }
    int x = int(cut.origin.x), y = int(cut.origin.y);
    return CGImage::create(int(cut.size.width), int(cut.size.height),
                           image->pixels() + std::size_t(y) * image->bytesPerRow() + std::size_t(x) * 4,
                           image->bytesPerRow(), image->hasAlpha());
}

} // namespace pf
