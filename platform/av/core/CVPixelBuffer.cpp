/*
 * Keeps BGRA pixels in zeroed CPU memory and counts the base-address locks taken on them. The free
 * functions forward to the object and turn a null buffer into an error code, zero or a null
 * pointer. Locking runs an optional hook that may refill the bytes, so callers lock first, then
 * read through the base address, then unlock.
 */
#include "platform/av/core/CVPixelBuffer.h"

#include "platform/foundation/Dictionary.h"

namespace pf {

CVPixelBuffer::CVPixelBuffer(size_t width, size_t height, OSType format)
    : mWidth(width), mHeight(height), mFormat(format), mBytes(width * height * 4, 0) {}

CVReturn CVPixelBuffer::lock(CVPixelBufferLockFlags flags) {
    // Counted before the hook runs, so lockCount() already shows the buffer in use while the hook
    // fills it.
    mLockCount.fetch_add(1);
    LockHook hook;
    {
        // Copied under the mutex but called after its release, so a hook can itself call
        // setLockHook or hasLockHook without deadlock.
        std::lock_guard<std::mutex> lock(mHookMutex);
        hook = mHook;
    }
    if (hook) {
        hook(*this, flags);
    }
    return kCVReturnSuccess;
}

CVReturn CVPixelBuffer::unlock(CVPixelBufferLockFlags) {
    // A failed exchange reloads count, and a successful one leaves the old value: going from 1 to
    // 0 ends with count at 1 and reports success. With no lock held, the count stays at 0 and the
    // call returns kCVReturnError.
    int count = mLockCount.load();
    while (count > 0 && !mLockCount.compare_exchange_weak(count, count - 1)) {
    }
    return count > 0 ? kCVReturnSuccess : kCVReturnError;
}

void CVPixelBuffer::setLockHook(LockHook hook) {
    std::lock_guard<std::mutex> lock(mHookMutex);
    mHook = std::move(hook);
}

bool CVPixelBuffer::hasLockHook() const {
    std::lock_guard<std::mutex> lock(mHookMutex);
    return static_cast<bool>(mHook);
}

CVReturn CVPixelBufferCreate(const void*, size_t width, size_t height, OSType pixelFormatType,
                             const std::shared_ptr<Dictionary>& attributes, CVPixelBufferRef* pixelBufferOut) {
    if (pixelBufferOut == nullptr) {
        return kCVReturnInvalidArgument;
    }
    *pixelBufferOut = nullptr;
    if (pixelFormatType != kCVPixelFormatType_32BGRA) {
        return kCVReturnInvalidPixelFormat;
    }
    // The limit also bounds the byte count: 16384 × 16384 × 4 is 1 GiB, which fits even a 32-bit
    // size_t.
    if (width == 0 || height == 0 || width > 16384 || height > 16384) {
        return kCVReturnInvalidSize;
    }
    *pixelBufferOut = std::make_shared<CVPixelBuffer>(width, height, pixelFormatType);
    if (attributes && attributes->objectForKey(kCVPixelBufferIOSurfacePropertiesKey)) {
        (*pixelBufferOut)->setIOSurfaceBacked(true);
    }
    return kCVReturnSuccess;
}

CVReturn CVPixelBufferLockBaseAddress(const CVPixelBufferRef& buffer, CVPixelBufferLockFlags flags) {
    return buffer ? buffer->lock(flags) : kCVReturnInvalidArgument;
}

CVReturn CVPixelBufferUnlockBaseAddress(const CVPixelBufferRef& buffer, CVPixelBufferLockFlags flags) {
    return buffer ? buffer->unlock(flags) : kCVReturnInvalidArgument;
}

void* CVPixelBufferGetBaseAddress(const CVPixelBufferRef& buffer) {
    return buffer ? buffer->baseAddress() : nullptr;
}

size_t CVPixelBufferGetWidth(const CVPixelBufferRef& buffer) {
    return buffer ? buffer->width() : 0;
}

size_t CVPixelBufferGetHeight(const CVPixelBufferRef& buffer) {
    return buffer ? buffer->height() : 0;
}

size_t CVPixelBufferGetBytesPerRow(const CVPixelBufferRef& buffer) {
    return buffer ? buffer->bytesPerRow() : 0;
}

size_t CVPixelBufferGetDataSize(const CVPixelBufferRef& buffer) {
    return buffer ? buffer->dataSize() : 0;
}

OSType CVPixelBufferGetPixelFormatType(const CVPixelBufferRef& buffer) {
    return buffer ? buffer->pixelFormatType() : 0;
}

} // namespace pf
