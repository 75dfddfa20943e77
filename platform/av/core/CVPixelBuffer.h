#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// Pixel buffers: 32BGRA images with rows of 4 × width bytes, reference counted (CVPixelBufferRef is a shared_ptr).
namespace pf {

using OSType = uint32_t;
using CVReturn = int32_t;
using CVOptionFlags = uint64_t;
using CVPixelBufferLockFlags = uint64_t;

inline constexpr CVReturn kCVReturnSuccess = 0;
inline constexpr CVReturn kCVReturnError = -6660;
inline constexpr CVReturn kCVReturnInvalidArgument = -6661;
inline constexpr CVReturn kCVReturnAllocationFailed = -6662;
inline constexpr CVReturn kCVReturnInvalidPixelFormat = -6680;
inline constexpr CVReturn kCVReturnInvalidSize = -6681;
inline constexpr CVReturn kCVReturnPoolAllocationFailed = -6690;

inline constexpr OSType kCVPixelFormatType_32BGRA = 0x42475241; // 'BGRA'
inline constexpr CVPixelBufferLockFlags kCVPixelBufferLock_ReadOnly = 1;

// Attribute keys of CVPixelBufferCreate and of pools (values are recorded; every buffer is CPU memory).
inline constexpr const char* kCVPixelBufferPixelFormatTypeKey = "PixelFormatType";
inline constexpr const char* kCVPixelBufferWidthKey = "Width";
inline constexpr const char* kCVPixelBufferHeightKey = "Height";
inline constexpr const char* kCVPixelBufferIOSurfacePropertiesKey = "IOSurfaceProperties";

class Dictionary;

class CVPixelBuffer {
public:
    // Called at each base-address lock before the caller sees the memory (the GL layer fills a buffer linked to a
    // texture from it here).
    using LockHook = std::function<void(CVPixelBuffer& buffer, CVPixelBufferLockFlags flags)>;

    CVPixelBuffer(size_t width, size_t height, OSType format);

    size_t width() const { return mWidth; }
    size_t height() const { return mHeight; }
    size_t bytesPerRow() const { return mWidth * 4; }
    OSType pixelFormatType() const { return mFormat; }
    uint8_t* baseAddress() { return mBytes.data(); }
    const uint8_t* baseAddress() const { return mBytes.data(); }
    size_t dataSize() const { return mBytes.size(); }

    CVReturn lock(CVPixelBufferLockFlags flags);
    CVReturn unlock(CVPixelBufferLockFlags flags);
    int lockCount() const { return mLockCount.load(); }

    void setLockHook(LockHook hook);
    // Whether a hook is installed (a buffer linked to a texture).
    bool hasLockHook() const;

    // A surface-backed buffer (from a pool, or made with kCVPixelBufferIOSurfacePropertiesKey) is one the GPU renders
    // into: the GL texture cache links a texture to it instead of uploading its bytes.
    bool isIOSurfaceBacked() const { return mIOSurfaceBacked; }
    void setIOSurfaceBacked(bool backed) { mIOSurfaceBacked = backed; }

private:
    size_t mWidth;
    size_t mHeight;
    OSType mFormat;
    std::vector<uint8_t> mBytes;
    std::atomic<int> mLockCount{0};
    bool mIOSurfaceBacked = false;
    mutable std::mutex mHookMutex;
    LockHook mHook;
};

using CVPixelBufferRef = std::shared_ptr<CVPixelBuffer>;
using CVImageBufferRef = CVPixelBufferRef;

// Only 32BGRA is made; other formats give kCVReturnInvalidPixelFormat, a zero size kCVReturnInvalidSize.
CVReturn CVPixelBufferCreate(const void* allocator, size_t width, size_t height, OSType pixelFormatType,
                             const std::shared_ptr<Dictionary>& attributes, CVPixelBufferRef* pixelBufferOut);
CVReturn CVPixelBufferLockBaseAddress(const CVPixelBufferRef& buffer, CVPixelBufferLockFlags flags);
CVReturn CVPixelBufferUnlockBaseAddress(const CVPixelBufferRef& buffer, CVPixelBufferLockFlags flags);
void* CVPixelBufferGetBaseAddress(const CVPixelBufferRef& buffer);
size_t CVPixelBufferGetWidth(const CVPixelBufferRef& buffer);
size_t CVPixelBufferGetHeight(const CVPixelBufferRef& buffer);
size_t CVPixelBufferGetBytesPerRow(const CVPixelBufferRef& buffer);
size_t CVPixelBufferGetDataSize(const CVPixelBufferRef& buffer);
OSType CVPixelBufferGetPixelFormatType(const CVPixelBufferRef& buffer);

} // namespace pf
