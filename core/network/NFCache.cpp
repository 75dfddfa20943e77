/*
 * Manages the heap block of a byte buffer; a change of capacity moves the used bytes to a new
 * block, so pointers from bytes() go stale.
 */
#include "core/network/NFCache.h"

#include <algorithm>
#include <cstring>

NFCache::NFCache() : mBuffer(new std::uint8_t[kInitialCapacity]), mCapacity(kInitialCapacity) {}

NFCache::~NFCache() = default;

void NFCache::increaseCapacityBy(std::uint32_t n) {
    // Summed in 64 bits: 16384 + 4294967295 would wrap to 16383 in 32 bits, but is capped at
    // 4294967295 here.
    const std::uint64_t wanted = static_cast<std::uint64_t>(mCapacity) + n;
    resizeBlock(static_cast<std::uint32_t>(std::min<std::uint64_t>(wanted, UINT32_MAX)));
}

void NFCache::resizeBlock(std::uint32_t capacity) {
    // The block may shrink, but not below the bytes in use.
    capacity = std::max(capacity, mLength);
    std::unique_ptr<std::uint8_t[]> block(new std::uint8_t[capacity]);
    if (mBuffer && mLength > 0) std::memcpy(block.get(), mBuffer.get(), mLength);
    mBuffer = std::move(block);
    mCapacity = capacity;
}

std::string NFCache::description() const {
    if (!mBuffer) return "[]";
    static const char kHex[] = "0123456789abcdef";
    std::string out = "<";
    for (std::uint32_t i = 0; i < mLength; ++i) {
        // Bytes 0c 00 00 00 01 give "<0c000000 01>"; an empty buffer gives "<>".
        if (i > 0 && i % 4 == 0) out.push_back(' ');
        out.push_back(kHex[mBuffer[i] >> 4]);
        out.push_back(kHex[mBuffer[i] & 15]);
    }
    out.push_back('>');
    return out;
}
