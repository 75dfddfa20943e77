#pragma once

#include <cstdint>
#include <memory>
#include <string>

// A growable byte buffer: a heap block of `capacity` bytes of which the first `length` are in use.
class NFCache {
public:
    static constexpr std::uint32_t kInitialCapacity = 16384;

    NFCache();
    virtual ~NFCache();
    NFCache(const NFCache&) = delete;
    NFCache& operator=(const NFCache&) = delete;

    // Replaces the block by one of capacity + n bytes (at most 4 GiB - 1), keeping the bytes in use.
    void increaseCapacityBy(std::uint32_t n);

    std::uint32_t capacity() const { return mCapacity; }
    std::uint32_t length() const { return mLength; }
    const std::uint8_t* bytes() const { return mBuffer.get(); }

    // "[]" without a block, else the bytes in use as "<0c000000 01000000>".
    std::string description() const;

protected:
    // Replaces the block by one of `capacity` bytes (no fewer than the bytes in use), keeping the bytes in use.
    void resizeBlock(std::uint32_t capacity);

    std::unique_ptr<std::uint8_t[]> mBuffer;
    std::uint32_t mCapacity = 0;
    std::uint32_t mLength = 0;
};
