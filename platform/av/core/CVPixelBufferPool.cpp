/*
 * Recycles equal-sized BGRA buffers by keeping a reference to each one it makes. There is no call
 * to give a buffer back: it becomes reusable once its other holders drop their references and its
 * locks are released. The list never shrinks while the pool lives.
 */
#include "platform/av/core/CVPixelBufferPool.h"

#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Number.h"

namespace pf {
namespace {

// The fallback covers a missing dictionary, a missing key and a value that is not a Number.
long numberFor(const std::shared_ptr<Dictionary>& attributes, const char* key, long fallback) {
    if (!attributes) {
        return fallback;
    }
    auto number = std::dynamic_pointer_cast<Number>(attributes->objectForKey(key));
    return number ? number->longLongValue() : fallback;
}

} // namespace

CVPixelBufferPool::CVPixelBufferPool(size_t width, size_t height, OSType format)
    : mWidth(width), mHeight(height), mFormat(format) {}

CVReturn CVPixelBufferPool::createPixelBuffer(CVPixelBufferRef* out) {
    if (out == nullptr) {
        return kCVReturnInvalidArgument;
    }
    std::lock_guard<std::mutex> lock(mMutex);
    for (const auto& buffer : mBuffers) {
        // A use count of 1 means the list holds the only reference; the lock count also excludes a
        // buffer dropped while still locked. The mutex keeps two callers from claiming the same
        // idle buffer. A reused buffer still has its previous pixels, whereas a new one is zeroed.
        if (buffer.use_count() == 1 && buffer->lockCount() == 0) {
            *out = buffer;
            return kCVReturnSuccess;
        }
    }
    CVPixelBufferRef buffer;
    CVReturn status = CVPixelBufferCreate(nullptr, mWidth, mHeight, mFormat, nullptr, &buffer);
    if (status != kCVReturnSuccess) {
        *out = nullptr;
        return status;
    }
    buffer->setIOSurfaceBacked(true);
    mBuffers.push_back(buffer);
    *out = buffer;
    return kCVReturnSuccess;
}

size_t CVPixelBufferPool::allocatedCount() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mBuffers.size();
}

CVReturn CVPixelBufferPoolCreate(const void*, const std::shared_ptr<Dictionary>&,
                                 const std::shared_ptr<Dictionary>& pixelBufferAttributes,
                                 CVPixelBufferPoolRef* poolOut) {
    if (poolOut == nullptr) {
        return kCVReturnInvalidArgument;
    }
    long width = numberFor(pixelBufferAttributes, kCVPixelBufferWidthKey, 0);
    long height = numberFor(pixelBufferAttributes, kCVPixelBufferHeightKey, 0);
    auto format = static_cast<OSType>(
        numberFor(pixelBufferAttributes, kCVPixelBufferPixelFormatTypeKey, kCVPixelFormatType_32BGRA));
    if (format != kCVPixelFormatType_32BGRA) {
        *poolOut = nullptr;
        return kCVReturnInvalidPixelFormat;
    }
    // Checked while still signed, since a negative value would become a huge size_t. The upper
    // limit applies only when a buffer is made: a pool 20000 wide is created, but
    // createPixelBuffer then returns kCVReturnInvalidSize.
    if (width <= 0 || height <= 0) {
        *poolOut = nullptr;
        return kCVReturnInvalidSize;
    }
    *poolOut = std::make_shared<CVPixelBufferPool>(width, height, format);
    return kCVReturnSuccess;
}

CVReturn CVPixelBufferPoolCreatePixelBuffer(const void*, const CVPixelBufferPoolRef& pool,
                                            CVPixelBufferRef* pixelBufferOut) {
    if (!pool) {
        return kCVReturnInvalidArgument;
    }
    return pool->createPixelBuffer(pixelBufferOut);
}

} // namespace pf
