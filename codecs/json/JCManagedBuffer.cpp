/*
 * Tracks one scratch block through two flag facts: where it lives and whether it must be freed.
 * Resizing moves borrowed memory into a malloc block, after which growth uses realloc. Releasing
 * or taking the block leaves the buffer empty but keeps its rounding granularity for reuse.
 */
#include "codecs/json/JCManagedBuffer.h"

#include <cstdlib>
#include <cstring>

namespace jc {

std::size_t jk_roundUp(std::size_t size, uint32_t granularity) {
    // With granularity 64, 100 gains 28 and becomes 128; the outer modulo keeps 128 from gaining
    // another 64.
    if (granularity != 0) size += (granularity - size % granularity) % granularity;
    return size > UINT32_MAX ? 0 : size;
}

void jk_managedBuffer_setToStackBuffer(JCManagedBuffer& buffer, uint8_t* ptr, uint32_t length) {
    jk_managedBuffer_release(buffer);
    buffer.ptr = ptr;
    buffer.length = length;
    buffer.flags = (buffer.flags & ~(JCManagedBufferLocationMask | JCManagedBufferMustFree)) | JCManagedBufferOnStack;
}

bool jk_managedBuffer_resize(JCManagedBuffer& buffer, std::size_t size) {
    std::size_t rounded = jk_roundUp(size, buffer.roundSizeUpToMultipleOf);
    // Zero signals failure only for a nonzero request; asking for 0 bytes succeeds without
    // allocating.
    if (rounded == 0 && size != 0) return false;
    if (rounded <= buffer.length) return true;
    if ((buffer.flags & JCManagedBufferLocationMask) == JCManagedBufferOnHeap) {
        // On failure realloc leaves the old block valid, so buffer.ptr must keep it for a later
        // release.
        auto* grown = static_cast<uint8_t*>(std::realloc(buffer.ptr, rounded));
        if (grown == nullptr) return false;
        buffer.ptr = grown;
    } else {
        auto* block = static_cast<uint8_t*>(std::malloc(rounded));
        if (block == nullptr) return false;
        // No fill count exists, so the whole old capacity is copied.
        if (buffer.ptr != nullptr && buffer.length != 0) std::memcpy(block, buffer.ptr, buffer.length);
        buffer.ptr = block;
        buffer.flags = (buffer.flags & ~JCManagedBufferLocationMask) | JCManagedBufferOnHeap | JCManagedBufferMustFree;
    }
    buffer.length = static_cast<uint32_t>(rounded);
    return true;
}

void jk_managedBuffer_release(JCManagedBuffer& buffer) {
    if ((buffer.flags & JCManagedBufferMustFree) != 0) std::free(buffer.ptr);
    buffer.ptr = nullptr;
    buffer.length = 0;
    buffer.flags &= ~(JCManagedBufferLocationMask | JCManagedBufferMustFree);
}

uint8_t* jk_managedBuffer_takeHeapBlock(JCManagedBuffer& buffer) {
    // Ownership, not location, decides here.
    if ((buffer.flags & JCManagedBufferMustFree) == 0) return nullptr;
    uint8_t* block = buffer.ptr;
    buffer.ptr = nullptr;
    buffer.length = 0;
    buffer.flags &= ~(JCManagedBufferLocationMask | JCManagedBufferMustFree);
    return block;
}

} // namespace jc
