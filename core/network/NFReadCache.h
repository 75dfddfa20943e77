#pragma once

#include "core/network/NFCache.h"

#include <string>
#include <string_view>

class NFReadStream;

// The incoming buffer of a stream socket. It always begins with the start of a frame; decoded frames are
// removed from the front. Frame lengths outside 12..65536 empty the buffer.
//
// Reading is bounded: one call reads until the buffer holds a whole frame, a bad length has emptied it, or more than
// the largest frame and its length field are buffered, and leaves the rest in the stream for the next call (the
// socket's read source fires again while bytes remain), so a server that streams without end cannot hold the
// network thread. The buffer grows geometrically and gives back what it grew beyond a few frames once it is empty.
class NFReadCache : public NFCache {
public:
    static constexpr std::uint32_t kMinPacketLength = 12;
    static constexpr std::uint32_t kMaxPacketLength = 65536;
    // Bytes buffered beyond which a read call stops: the largest frame and the length field of the next one.
    static constexpr std::uint32_t kReadLimit = kMaxPacketLength + 4;
    // An empty buffer larger than this (a few frames of the usual size) is given back down to its initial capacity.
    static constexpr std::uint32_t kKeptCapacity = 2 * kInitialCapacity;

    // Appends available bytes, within the bounds above: read through when a whole frame is buffered or the stream
    // offered nothing, partial when bytes arrived and the frame is still incomplete.
    enum ReadResult : int { kReadPartial = 1, kReadThrough = 2 };
    ReadResult readFromStream(NFReadStream& stream);
    // Reads the frame length from the first 4 bytes; a rejected length empties the buffer.
    enum LengthResult : int { kLengthAccepted = 0, kLengthRejected = 1 };
    LengthResult parseExpectedPacketLength();
    bool canDecode() const { return mPacketLength >= kMinPacketLength && mLength >= mPacketLength; }

    void beginDecoding();
    // The parse operations read at the cursor and advance it. A read that would pass the end of the frame
    // reads nothing, leaves the cursor and answers false.
    bool parseInt8(std::uint8_t& value);
    bool parseInt16(std::uint16_t& value);
    bool parseInt32(std::uint32_t& value);
    bool parseInt64(std::uint64_t& value);
    bool parseBytes(void* bytes, std::uint32_t length);
    // A view of the bytes at the cursor, valid until finishDecoding().
    bool parseData(std::string_view& data, std::uint32_t length);
    bool parseString(std::string& value);
    void finishDecoding();

    bool isParsed() const { return mBytesParsed >= mPacketLength; }
    std::uint32_t packetLength() const { return mPacketLength; }
    std::uint32_t bytesParsed() const { return mBytesParsed; }

private:
    bool holdsEnough() const;
    void releaseSpareCapacity();
    bool canRead(std::uint32_t count) const;
    std::uint64_t readLittleEndian(int width);

    std::uint32_t mBytesParsed = 0;
    std::uint32_t mPacketLength = 0;
};
