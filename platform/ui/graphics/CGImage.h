#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/ui/base/CGGeometry.h"

namespace pf {

// An immutable bitmap: 32-bit pixels, premultiplied alpha first, little-endian words (bytes B, G, R, A in memory),
// rows from the top of the picture down. Shared between images, contexts and threads.
class CGImage {
public:
    // A copy of the pixels; nullptr for a size of zero, a negative size or rows too short for the width.
    static std::shared_ptr<const CGImage> create(int width, int height, const uint8_t* pixels, int bytesPerRow,
                                                 bool hasAlpha = true);
    // Takes the pixels over (rows of width * 4 bytes).
    static std::shared_ptr<const CGImage> adopt(int width, int height, std::vector<uint8_t> pixels, bool hasAlpha);
    // The pixels of another owner (rows of width * 4 bytes), shared without a copy: `owner` keeps them alive and
    // nobody changes them any more.
    static std::shared_ptr<const CGImage> wrap(int width, int height, const uint8_t* pixels, bool hasAlpha,
                                               std::shared_ptr<const void> owner);
    // A copy of the rows of an opaque surface whose fourth byte is undefined (Cairo's RGB24): it reads as 255.
    static std::shared_ptr<const CGImage> createOpaque(int width, int height, const uint8_t* pixels, int bytesPerRow);

    int width() const { return mWidth; }
    int height() const { return mHeight; }
    int bytesPerRow() const { return mWidth * 4; }
    // False when every pixel is opaque by construction (a JPEG, an opaque context).
    bool hasAlpha() const { return mHasAlpha; }
    const uint8_t* pixels() const { return mData; }
    // The 32-bit value of a pixel: alpha << 24 | red << 16 | green << 8 | blue (premultiplied).
    uint32_t pixel(int x, int y) const;

private:
    CGImage() = default;
    // An image whose pixels are left for the caller to fill (never zeroed first).
    static std::shared_ptr<CGImage> makeUnfilled(int width, int height, bool hasAlpha);
    int mWidth = 0, mHeight = 0;
    bool mHasAlpha = true;
    std::vector<uint8_t> mPixels;         // adopted pixels
    std::unique_ptr<uint8_t[]> mUnfilled; // or pixels copied in
    std::shared_ptr<const void> mOwner;   // or pixels shared with their owner
    const uint8_t* mData = nullptr;
};

using CGImageRef = std::shared_ptr<const CGImage>;

inline std::size_t CGImageGetWidth(const CGImageRef& image) {
    return image ? std::size_t(image->width()) : 0;
}
inline std::size_t CGImageGetHeight(const CGImageRef& image) {
    return image ? std::size_t(image->height()) : 0;
}
// The part of the image inside the rectangle (in pixels, made integral and cut to the image); nullptr when the two do
// not meet.
CGImageRef CGImageCreateWithImageInRect(const CGImageRef& image, CGRect rect);

} // namespace pf
