/*
 * Makes pictures of four bytes per pixel and keeps their pixels in one of several ways: copied,
 * borrowed, moved in, or made on demand. The factories that take pixels return null for bad
 * arguments, then set size and alpha flag and point mData at the storage, so readers need not know
 * which kind it is. A deferred picture has no mData until makePixels has run its maker.
 */
#include "platform/ui/graphics/CGImage.h"

#include "platform/ui/graphics/PixelBufferPool.h"

#include <cstring>

namespace pf {

std::shared_ptr<CGImage> CGImage::makeSized(int width, int height, bool hasAlpha) {
    std::shared_ptr<CGImage> image(new CGImage);
    image->mWidth = width;
    image->mHeight = height;
    image->mHasAlpha = hasAlpha;
    return image;
}

// The memory is left uninitialised to save a clearing pass, so the caller must write every byte
// before handing the image out.
std::shared_ptr<CGImage> CGImage::makeUnfilled(int width, int height, bool hasAlpha) {
    auto image = makeSized(width, height, hasAlpha);
    image->mUnfilled = std::make_unique_for_overwrite<uint8_t[]>(std::size_t(width) * 4 * std::size_t(height));
    image->mData = image->mUnfilled.get();
    return image;
}

// Copies the rows and drops any padding between them. With width 3 and bytesPerRow 16, source rows
// start at 0, 16, 32 and land at 0, 12, 24.
std::shared_ptr<const CGImage> CGImage::create(int width, int height, const uint8_t* pixels, int bytesPerRow,
                                               bool hasAlpha) {
    if (width <= 0 || height <= 0 || !pixels || bytesPerRow < width * 4) {
        return nullptr;
    }
    auto image = makeUnfilled(width, height, hasAlpha);
    uint8_t* out = image->mUnfilled.get();
    std::size_t rowBytes = std::size_t(width) * 4;
    if (std::size_t(bytesPerRow) == rowBytes) {
        std::memcpy(out, pixels, rowBytes * std::size_t(height));
    } else {
        for (int y = 0; y < height; ++y) {
            std::memcpy(out + std::size_t(y) * rowBytes, pixels + std::size_t(y) * bytesPerRow, rowBytes);
        }
    }
    return image;
}

std::shared_ptr<const CGImage> CGImage::createOpaque(int width, int height, const uint8_t* pixels, int bytesPerRow) {
    if (width <= 0 || height <= 0 || !pixels || bytesPerRow < width * 4) {
        return nullptr;
    }
    auto image = makeUnfilled(width, height, false);
    uint8_t* out = image->mUnfilled.get();
    for (int y = 0; y < height; ++y) {
        uint8_t* dst = out + std::size_t(y) * width * 4;
        std::memcpy(dst, pixels + std::size_t(y) * bytesPerRow, std::size_t(width) * 4);
        for (int x = 0; x < width; ++x) {
            // Overwrites whatever the source held in the fourth byte, so pixel() reports full
            // alpha.
            dst[x * 4 + 3] = 255;
        }
    }
    return image;
}

// Nothing is copied: rows must be packed at width * 4 bytes, and the pixels must stay valid as
// long as owner is held.
std::shared_ptr<const CGImage> CGImage::wrap(int width, int height, const uint8_t* pixels, bool hasAlpha,
                                             std::shared_ptr<const void> owner) {
    if (width <= 0 || height <= 0 || !pixels) {
        return nullptr;
    }
    auto image = makeSized(width, height, hasAlpha);
    image->mOwner = std::move(owner);
    image->mData = pixels;
    return image;
}

std::shared_ptr<const CGImage> CGImage::adopt(int width, int height, std::vector<uint8_t> pixels, bool hasAlpha) {
    // The size must match exactly: 2 x 3 pixels need 24 bytes.
    if (width <= 0 || height <= 0 || pixels.size() != std::size_t(width) * 4 * std::size_t(height)) {
        return nullptr;
    }
    auto image = makeSized(width, height, hasAlpha);
    image->mPixels = std::move(pixels);
    image->mData = image->mPixels.data();
    return image;
}

std::shared_ptr<const CGImage> CGImage::deferred(int width, int height, bool hasAlpha, PixelMaker make) {
    if (width <= 0 || height <= 0 || !make) {
        return nullptr;
    }
    auto image = makeSized(width, height, hasAlpha);
    image->mDeferred = true;
    image->mMaker = std::move(make);
    return image;
}

// Concurrent callers wait until the first has finished. If the maker throws, the once flag stays
// unset and a later call tries again.
void CGImage::makePixels() const {
    std::call_once(mMadeOnce, [this] {
        mMade = PixelBufferPool::shared().take(std::size_t(mWidth) * 4 * std::size_t(mHeight));
        mMaker(mMade.get());
        // Frees whatever the maker captured, as it is not needed again.
        mMaker = nullptr;
        mData = mMade.get();
        // Stored last with release order, so a thread that sees true in hasPixels also sees the
        // finished pixels and mData.
        mMadeReady.store(true, std::memory_order_release);
    });
}

bool CGImage::hasPixels() const {
    return !mDeferred || mMadeReady.load(std::memory_order_acquire);
}

uint32_t CGImage::pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= mWidth || y >= mHeight) {
        return 0;
    }
    const uint8_t* p = pixels() + (std::size_t(y) * mWidth + x) * 4;
    // Bytes 1, 2, 3, 255 give 0xFF030201.
    return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

CGImageRef CGImageCreateWithImageInRect(const CGImageRef& image, CGRect rect) {
    if (!image) {
        return nullptr;
    }
    // Rounds outward to whole pixels before clipping: x 10.5 with width 2 becomes 10 to 13.
    CGRect cut =
        CGRectIntersection(CGRectIntegral(rect), CGRectMake(0, 0, CGFloat(image->width()), CGFloat(image->height())));
    if (CGRectIsEmpty(cut)) {
        return nullptr;
    }
    int x = int(cut.origin.x), y = int(cut.origin.y);
    // The source's row stride steps over the pixels outside the cut, and the copy does not depend
    // on the source's lifetime.
    return CGImage::create(int(cut.size.width), int(cut.size.height),
                           image->pixels() + std::size_t(y) * image->bytesPerRow() + std::size_t(x) * 4,
                           image->bytesPerRow(), image->hasAlpha());
}

} // namespace pf
