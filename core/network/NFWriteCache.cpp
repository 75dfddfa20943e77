/*
 * Encodes one outgoing frame into a growing byte buffer and drains it into a write stream.
 * beginEncoding reserves a four-byte length field, the append methods add little-endian values
 * behind it and finishEncoding fills the field in, so they must run in that order. writeToStream
 * may then need several calls, with mBytesWritten marking where the next one resumes.
 */
#include "core/network/NFWriteCache.h"

#include "core/network/NFStream.h"

#include <cstring>

void NFWriteCache::increaseCapacityForExtraLength(std::uint32_t extra) {
    if (static_cast<std::uint64_t>(mLength) + extra <= mCapacity) return;
    // Small requests grow the buffer by 8192 bytes; larger ones by a multiple of 4096 above the
    // request, so 10000 + 4096 = 14096 is masked down to 12288.
    if (extra < 8192)
        increaseCapacityBy(8192);
    else
        increaseCapacityBy((extra + 4096) & ~static_cast<std::uint32_t>(0xfff));
}

void NFWriteCache::beginEncoding() {
    increaseCapacityForExtraLength(4);
    mHeaderOffset = mLength;
    std::memset(mBuffer.get() + mLength, 0, 4);
    mLength += 4;
}

void NFWriteCache::appendInt8(std::uint8_t value) {
    increaseCapacityForExtraLength(1);
    mBuffer[mLength++] = value;
}

void NFWriteCache::appendInt16(std::uint16_t value) {
    increaseCapacityForExtraLength(2);
    mBuffer[mLength++] = static_cast<std::uint8_t>(value);
    mBuffer[mLength++] = static_cast<std::uint8_t>(value >> 8);
}

void NFWriteCache::appendInt32(std::uint32_t value) {
    increaseCapacityForExtraLength(4);
    for (int i = 0; i < 4; ++i)
        mBuffer[mLength++] = static_cast<std::uint8_t>(value >> (8 * i));
}

void NFWriteCache::appendInt64(std::uint64_t value) {
    appendInt32(static_cast<std::uint32_t>(value));
    appendInt32(static_cast<std::uint32_t>(value >> 32));
}

void NFWriteCache::appendBytes(const void* bytes, std::uint32_t length) {
    if (!bytes || length == 0) return;
    increaseCapacityForExtraLength(length);
    std::memcpy(mBuffer.get() + mLength, bytes, length);
    mLength += length;
}

void NFWriteCache::appendString(std::string_view utf8) {
    if (utf8.empty()) return;
    std::size_t size = utf8.size();
    if (size > 0xffff) {
        // utf8[size] is the first byte left out. A three-byte character starting at 65534 has a
        // continuation byte at 65535, so size falls to 65534 and the whole character is dropped.
        size = 0xffff;
        // Never cut inside a UTF-8 sequence: step back over continuation bytes.
        while (size > 0 && (static_cast<unsigned char>(utf8[size]) & 0xc0) == 0x80)
            --size;
    }
    appendInt16(static_cast<std::uint16_t>(size));
    appendBytes(utf8.data(), static_cast<std::uint32_t>(size));
}

void NFWriteCache::finishEncoding() {
    // The stored length counts its own four bytes: 10 bytes of content give 14, written as 0e 00
    // 00 00.
    const std::uint32_t total = mLength;
    for (int i = 0; i < 4; ++i)
        mBuffer[mHeaderOffset + i] = static_cast<std::uint8_t>(total >> (8 * i));
}

void NFWriteCache::empty() {
    mLength = 0;
    mBytesWritten = 0;
    mHeaderOffset = 0;
}

void NFWriteCache::dumpEncoding() {
    mBytesWritten = 0;
    mLength = 0;
}

NFWriteResult NFWriteCache::writeToStream(NFWriteStream& stream) {
    if (mBytesWritten >= mLength) {
        empty();
        return kWriteNothing;
    }
    bool wroteAny = false;
    while (mBytesWritten < mLength && stream.hasSpaceAvailable()) {
        const long taken = stream.write(mBuffer.get() + mBytesWritten, mLength - mBytesWritten);
        if (taken <= 0) break;
        mBytesWritten += static_cast<std::uint32_t>(taken);
        wroteAny = true;
    }
    // If the stream takes 6 of 10 bytes and then has no space, this answers partial; the next call
    // sends the last 4 from offset 6.
    if (mBytesWritten < mLength) return wroteAny ? kWritePartial : kWriteNothing;
    empty();
    return wroteAny ? kWriteComplete : kWriteNothing;
}
