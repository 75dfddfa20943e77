#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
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
    // Pixels made when they are first read (a compressed picture decompressed at its first use): `make` runs once,
    // on the first thread that asks for them (others asking meanwhile wait), and writes every byte of the rows of
    // width * 4 bytes it is given. It is released once it has run.
    using PixelMaker = std::function<void(uint8_t* pixels)>;
    static std::shared_ptr<const CGImage> deferred(int width, int height, bool hasAlpha, PixelMaker make);

    int width() const { return mWidth; }
    int height() const { return mHeight; }
    int bytesPerRow() const { return mWidth * 4; }
    // False when every pixel is opaque by construction (a JPEG, an opaque context).
    bool hasAlpha() const { return mHasAlpha; }
    const uint8_t* pixels() const {
        if (mDeferred && !mMadeReady.load(std::memory_order_acquire)) {
            makePixels();
        }
        return mData;
    }
    // False for deferred pixels not read yet.
    bool hasPixels() const;
    // The 32-bit value of a pixel: alpha << 24 | red << 16 | green << 8 | blue (premultiplied).
    uint32_t pixel(int x, int y) const;

private:
    CGImage() = default;
    // An image of that size without pixels yet.
    static std::shared_ptr<CGImage> makeSized(int width, int height, bool hasAlpha);
    // An image whose pixels are left for the caller to fill (never zeroed first).
    static std::shared_ptr<CGImage> makeUnfilled(int width, int height, bool hasAlpha);
    void makePixels() const;
    int mWidth = 0, mHeight = 0;
    bool mHasAlpha = true;
    bool mDeferred = false;                 // set once at creation
    std::vector<uint8_t> mPixels;           // adopted pixels
    std::unique_ptr<uint8_t[]> mUnfilled;   // or pixels copied in
    std::shared_ptr<const void> mOwner;     // or pixels shared with their owner
    mutable std::shared_ptr<uint8_t> mMade; // or deferred pixels, once made
    mutable std::once_flag mMadeOnce;
    mutable std::atomic<bool> mMadeReady{false};
    mutable PixelMaker mMaker;
    mutable const uint8_t* mData = nullptr;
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
