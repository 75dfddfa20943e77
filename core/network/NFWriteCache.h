#pragma once

#include "core/network/NFCache.h"

#include <string_view>

class NFWriteStream;

// The outgoing buffer of a stream socket: holds at most one frame, always starting at offset 0.
// What a write step achieved; the numbers are the protocol layer's own.
enum NFWriteResult : int {
    kWriteNothing = 0,
    kWritePartial = 1,
    kWriteComplete = 2,
};

class NFWriteCache : public NFCache {
public:
    void beginEncoding();
    void appendInt8(std::uint8_t value);
    void appendInt16(std::uint16_t value);
    void appendInt32(std::uint32_t value);
    void appendInt64(std::uint64_t value);
    void appendBytes(const void* bytes, std::uint32_t length);
    // A 16-bit little-endian count of UTF-8 bytes, then the bytes. An empty string appends nothing;
    // a string longer than 65535 bytes is cut back to the last whole character that fits.
    void appendString(std::string_view utf8);
    void finishEncoding();

    // Hands unwritten bytes to the stream: nothing written (or already complete), bytes written and more remain,
    // or the frame now complete (the buffer is emptied).
    NFWriteResult writeToStream(NFWriteStream& stream);
    bool isWritten() const { return mBytesWritten >= mLength; }
    void dumpEncoding();
    void increaseCapacityForExtraLength(std::uint32_t extra);

    std::uint32_t headerOffset() const { return mHeaderOffset; }
    std::uint32_t bytesWritten() const { return mBytesWritten; }

private:
    void empty();

    std::uint32_t mHeaderOffset = 0;
    std::uint32_t mBytesWritten = 0;
};
