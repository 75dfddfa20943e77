#pragma once
#include <memory>
#include <mutex>
#include <vector>

#include "platform/av/core/CVPixelBuffer.h"

namespace pf {

// Hands out buffers of one size and format, reusing those nobody else holds any more.
class CVPixelBufferPool {
public:
    CVPixelBufferPool(size_t width, size_t height, OSType format);

    size_t width() const { return mWidth; }
    size_t height() const { return mHeight; }
    OSType pixelFormatType() const { return mFormat; }

    CVReturn createPixelBuffer(CVPixelBufferRef* out);
    // Buffers made so far (tests check reuse).
    size_t allocatedCount() const;

private:
    size_t mWidth;
    size_t mHeight;
    OSType mFormat;
    mutable std::mutex mMutex;
    std::vector<CVPixelBufferRef> mBuffers;
};

using CVPixelBufferPoolRef = std::shared_ptr<CVPixelBufferPool>;

// Attributes: kCVPixelBufferWidthKey, kCVPixelBufferHeightKey, kCVPixelBufferPixelFormatTypeKey (32BGRA default).
CVReturn CVPixelBufferPoolCreate(const void* allocator, const std::shared_ptr<Dictionary>& poolAttributes,
                                 const std::shared_ptr<Dictionary>& pixelBufferAttributes,
                                 CVPixelBufferPoolRef* poolOut);
CVReturn CVPixelBufferPoolCreatePixelBuffer(const void* allocator, const CVPixelBufferPoolRef& pool,
                                            CVPixelBufferRef* pixelBufferOut);

} // namespace pf
