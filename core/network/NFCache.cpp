#include "core/network/NFCache.h"

#include <cstring>

NFCache::NFCache() : mBuffer(new std::uint8_t[kInitialCapacity]), mCapacity(kInitialCapacity) {}

NFCache::~NFCache() = default;

void NFCache::increaseCapacityBy(std::uint32_t n) {
    const std::uint32_t newCapacity = mCapacity + n;
    std::unique_ptr<std::uint8_t[]> block(new std::uint8_t[newCapacity]);
    if (mBuffer && mLength > 0) std::memcpy(block.get(), mBuffer.get(), mLength);
    mBuffer = std::move(block);
    mCapacity = newCapacity;
}

std::string NFCache::description() const {
    if (!mBuffer) return "[]";
    static const char kHex[] = "0123456789abcdef";
    std::string out = "<";
    for (std::uint32_t i = 0; i < mLength; ++i) {
        if (i > 0 && i % 4 == 0) out.push_back(' ');
        out.push_back(kHex[mBuffer[i] >> 4]);
        out.push_back(kHex[mBuffer[i] & 15]);
    }
    out.push_back('>');
    return out;
}
