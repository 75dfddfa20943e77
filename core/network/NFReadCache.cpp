/*
 * Collects stream bytes into a buffer and takes length-prefixed little-endian frames from its
 * front. readFromStream() fills it until canDecode() can hold; beginDecoding() then sets the
 * cursor, the parse methods advance it, and finishDecoding() drops the frame and prepares the
 * next. mPacketLength is 0 while the front frame's length is unknown, and mBytesParsed is the
 * cursor, counted from the start of the frame.
 */
#include "core/network/NFReadCache.h"

#include "core/network/NFStream.h"

#include <algorithm>
#include <cstring>

bool NFReadCache::holdsEnough() const {
    return mLength >= kReadLimit || (mPacketLength != 0 && mLength >= mPacketLength);
}

void NFReadCache::releaseSpareCapacity() {
    // Only an empty buffer is shrunk, so no buffered byte depends on the resize.
    if (mLength == 0 && mCapacity > kKeptCapacity) resizeBlock(kInitialCapacity);
}

NFReadCache::ReadResult NFReadCache::readFromStream(NFReadStream& stream) {
    ReadResult result = kReadThrough;
    while (!holdsEnough() && stream.hasBytesAvailable()) {
        if (mLength >= mCapacity) resizeBlock(std::max(mCapacity, kInitialCapacity) * 2);
        const std::uint32_t room = mCapacity - mLength;
        const long n = stream.read(mBuffer.get() + mLength, room);
        if (n >= 1) {
            mLength += static_cast<std::uint32_t>(n);
            result = kReadPartial;
        }
        // A bad length empties the buffer (which then counts as read through): what follows it stays in the
        // stream for the next call.
        if (mLength >= 4 && mPacketLength == 0 && parseExpectedPacketLength() == kLengthRejected) return kReadThrough;
        // A short read means the stream has no more for now. Since room is at least 1, a result of
        // 0 or below also ends the loop.
        if (n < static_cast<long>(room)) break;
    }
    if (mLength < 4) return result;
    if (mPacketLength == 0) parseExpectedPacketLength();
    // If the length was just rejected, both values are 0 and the emptied buffer counts as read
    // through.
    if (mLength >= mPacketLength) return kReadThrough;
    return result;
}

// Callers make sure 4 bytes are buffered: with fewer, value stays 0 and is rejected, which would
// throw away a partial length. Bytes 10 00 00 00 in hex give 16, which counts the whole frame,
// length field included.
NFReadCache::LengthResult NFReadCache::parseExpectedPacketLength() {
    std::uint32_t value = 0;
    if (mLength >= 4)
        for (int i = 0; i < 4; ++i)
            value |= static_cast<std::uint32_t>(mBuffer[i]) << (8 * i);
    if (value >= kMinPacketLength && value <= kMaxPacketLength) {
        mPacketLength = value;
        return kLengthAccepted;
    }
    mPacketLength = 0;
    mLength = 0;
    mBytesParsed = 0;
    releaseSpareCapacity();
    return kLengthRejected;
}

void NFReadCache::beginDecoding() {
    if (mLength < 4) {
        mBytesParsed = 0;
        return;
    }
    if (mPacketLength == 0 && parseExpectedPacketLength() == kLengthRejected) {
        mBytesParsed = 0;
        return;
    }
    // The cursor starts behind the 4-byte length field.
    mBytesParsed = 4;
}

bool NFReadCache::canRead(std::uint32_t count) const {
    const std::uint32_t end = mPacketLength < mLength ? mPacketLength : mLength;
    // The sum is made in 64 bits: at cursor 12 a count of 4294967295 would wrap to 11 in 32 bits
    // and pass.
    return static_cast<std::uint64_t>(mBytesParsed) + count <= end;
}

// Does no bounds check, so canRead(width) must have succeeded first. Bytes 34 12 in hex give
// 0x1234.
std::uint64_t NFReadCache::readLittleEndian(int width) {
    std::uint64_t value = 0;
    for (int i = 0; i < width; ++i)
        value |= static_cast<std::uint64_t>(mBuffer[mBytesParsed + i]) << (8 * i);
    mBytesParsed += static_cast<std::uint32_t>(width);
    return value;
}

bool NFReadCache::parseInt8(std::uint8_t& value) {
    if (!canRead(1)) return false;
    value = static_cast<std::uint8_t>(readLittleEndian(1));
    return true;
}

bool NFReadCache::parseInt16(std::uint16_t& value) {
    if (!canRead(2)) return false;
    value = static_cast<std::uint16_t>(readLittleEndian(2));
    return true;
}

bool NFReadCache::parseInt32(std::uint32_t& value) {
    if (!canRead(4)) return false;
    value = static_cast<std::uint32_t>(readLittleEndian(4));
    return true;
}

bool NFReadCache::parseInt64(std::uint64_t& value) {
    if (!canRead(8)) return false;
    const std::uint64_t low = readLittleEndian(4);
    const std::uint64_t high = readLittleEndian(4);
    value = low | (high << 32);
    return true;
}

bool NFReadCache::parseBytes(void* bytes, std::uint32_t length) {
    if (!canRead(length) || (!bytes && length > 0)) return false;
    if (length > 0) std::memcpy(bytes, mBuffer.get() + mBytesParsed, length);
    mBytesParsed += length;
    return true;
}

bool NFReadCache::parseData(std::string_view& data, std::uint32_t length) {
    if (!canRead(length)) return false;
    data = std::string_view(reinterpret_cast<const char*>(mBuffer.get()) + mBytesParsed, length);
    mBytesParsed += length;
    return true;
}

bool NFReadCache::parseString(std::string& value) {
    const std::uint32_t start = mBytesParsed;
    std::uint16_t count = 0;
    if (!parseInt16(count)) return false;
    if (!canRead(count)) {
        // Steps back over the 2-byte count as well, so a failed read leaves the cursor where it
        // was.
        mBytesParsed = start;
        return false;
    }
    value.assign(reinterpret_cast<const char*>(mBuffer.get()) + mBytesParsed, count);
    mBytesParsed += count;
    return true;
}

void NFReadCache::finishDecoding() {
    if (mPacketLength == 0 || mLength < mPacketLength) return;
    mLength -= mPacketLength;
    // The ranges can overlap, hence memmove. With 40 bytes buffered and a 16-byte frame, 24 move
    // to the front and the next length is read from them.
    if (mLength > 0) std::memmove(mBuffer.get(), mBuffer.get() + mPacketLength, mLength);
    mBytesParsed = 0;
    if (mLength > 3)
        parseExpectedPacketLength();
    else
        mPacketLength = 0;
    releaseSpareCapacity();
}
