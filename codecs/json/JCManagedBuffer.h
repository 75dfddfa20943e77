#pragma once

#include <cstddef>
#include <cstdint>

namespace jc {

// Location bits of a scratch buffer's flags.
inline constexpr uint32_t JCManagedBufferOnStack = 1;
inline constexpr uint32_t JCManagedBufferOnHeap = 2;
inline constexpr uint32_t JCManagedBufferLocationMask = 3;
inline constexpr uint32_t JCManagedBufferMustFree = 4;

// A scratch buffer that starts in memory on the caller's stack and moves to the heap when it must grow.
struct JCManagedBuffer {
    uint8_t* ptr = nullptr;
    uint32_t length = 0; // capacity in bytes
    uint32_t flags = 0;
    uint32_t roundSizeUpToMultipleOf = 0;
};

// size + ((g - size mod g) mod g); a granularity of 0 leaves the size unchanged. Sizes that do not fit
// 32 bits come back as 0 so that the caller's growth fails.
std::size_t jk_roundUp(std::size_t size, uint32_t granularity);

// Points the buffer at caller-owned stack memory, freeing a heap block it owned.
void jk_managedBuffer_setToStackBuffer(JCManagedBuffer& buffer, uint8_t* ptr, uint32_t length);

// Grows the buffer to at least `size` bytes (rounded up to its granularity), keeping its contents. A stack
// buffer is replaced by a heap block. False when memory cannot be had or the size does not fit 32 bits.
bool jk_managedBuffer_resize(JCManagedBuffer& buffer, std::size_t size);

// Frees a heap block the buffer owns and empties it.
void jk_managedBuffer_release(JCManagedBuffer& buffer);

// Hands a heap block over to the caller (who frees it with std::free); null for a stack buffer.
uint8_t* jk_managedBuffer_takeHeapBlock(JCManagedBuffer& buffer);

} // namespace jc
