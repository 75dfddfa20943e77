/*
 * Tests the frame layout and the two buffers that carry frames, using in-memory streams in place
 * of sockets. A frame is a little-endian 32-bit length that counts itself, then command and rid of
 * the same size, then an optional body. On the reading side bytes pass from a stream into the
 * cache by readFromStream(); once canDecode() holds, a frame is taken by beginDecoding(), the
 * parse calls and finishDecoding(), in that order. On the writing side fields are appended between
 * beginEncoding() and finishEncoding(), and writeToStream() then hands out as much as the stream
 * accepts.
 */
#include "core/network/NFReadCache.h"
#include "core/network/NFStream.h"
#include "core/network/NFWriteCache.h"
#include "core/tests/support/ArrivingReadStream.h"
#include "platform/testing/FakeAppServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Low byte first: 65537 becomes 01 00 01 00.
Bytes le32(std::uint32_t v) {
    return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v >> 16),
            static_cast<std::uint8_t>(v >> 24)};
}

// Takes the bytes from the fake server's own framing, so comparisons against them do not rest on
// NFWriteCache.
Bytes frame(std::uint32_t command, std::uint32_t rid, const std::string& body = {}) {
    const std::string bytes = pf::FakeAppServer::frame(command, rid, body);
    return Bytes(bytes.begin(), bytes.end());
}

// Delivers one queued chunk per readFromStream call, as separate arrivals on a socket would.
class ChunkReadStream : public ArrivingReadStream {
public:
    // Bytes still to be delivered, one entry per simulated arrival; an entry shrinks as it is read
    // and is dropped once empty.
    std::deque<Bytes> chunks;
    // Set when a chunk has been handed out completely. From then on the stream reports nothing
    // available, which ends the cache's read call, until readNext() clears it for the next chunk.
    bool offered = false;

    bool hasBytesAvailable() override { return !offered && !chunks.empty(); }
    // A chunk larger than `max` is handed out over several reads: the rest stays at the front and
    // `offered` stays false, so the same readFromStream() call can go on with it.
    long read(std::uint8_t* buffer, std::size_t max) override {
        if (chunks.empty()) return 0;
        Bytes& c = chunks.front();
        const std::size_t n = std::min(max, c.size());
        std::memcpy(buffer, c.data(), n);
        c.erase(c.begin(), c.begin() + static_cast<long>(n));
        if (c.empty()) {
            chunks.pop_front();
            offered = true;
        }
        return static_cast<long>(n);
    }
    // Makes the next chunk available and lets the cache read once, returning the cache's own
    // result.
    int readNext(NFReadCache& cache) {
        offered = false;
        return cache.readFromStream(*this);
    }
};

// Takes at most `budget` bytes in total until refilled.
class BudgetWriteStream : public NFWriteStream {
public:
    // Reduced by each write. At 0 the stream reports no space, as a socket with a full send buffer
    // does.
    std::size_t budget = 0;
    Bytes taken;

    void open() override {}
    void close() override {}
    NFStreamStatus status() const override { return NFStreamStatus::Open; }
    int error() const override { return 0; }
    bool setClient(Client) override { return true; }
    void scheduleInRunLoop(pf::RunLoop*) override {}
    void unscheduleFromRunLoop(pf::RunLoop*) override {}
    bool hasSpaceAvailable() override { return budget > 0; }
    // Accepts only what the budget covers and returns that shorter count: 14 bytes against a
    // budget of 7 take 7 and leave the caller to offer the rest again.
    long write(const std::uint8_t* buffer, std::size_t length) override {
        const std::size_t n = std::min(length, budget);
        taken.insert(taken.end(), buffer, buffer + n);
        budget -= n;
        return static_cast<long>(n);
    }
};

struct Header {
    std::uint32_t length = 0, command = 0, rid = 0;
    std::string body;
};

// Decodes the frame at the front of the cache and removes it, so a following frame moves up. Call
// it only when canDecode() holds.
Header decodeOne(NFReadCache& cache) {
    Header h;
    // Must be read before finishDecoding(), after which the cache describes the next frame or
    // none.
    h.length = cache.packetLength();
    cache.beginDecoding();
    EXPECT_TRUE(cache.parseInt32(h.command));
    EXPECT_TRUE(cache.parseInt32(h.rid));
    std::string_view body;
    // A bare 12-byte frame has no body, and the length test skips the parse for it. The
    // string_view owns no bytes, so its text is copied before finishDecoding() gives up the frame.
    if (h.length > 12 && cache.parseData(body, h.length - 12)) h.body = std::string(body);
    EXPECT_TRUE(cache.isParsed());
    cache.finishDecoding();
    return h;
}

} // namespace

TEST(Frame, BodilessFrameIsTheBareHeader) {
    NFWriteCache cache;
    // The test appends just command and rid; the leading 0C, for 12 bytes in all, is put there by
    // the encoding calls.
    cache.beginEncoding();
    cache.appendInt32(16);
    cache.appendInt32(0);
    cache.finishEncoding();
    const Bytes expected = {0x0C, 0, 0, 0, 0x10, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(Bytes(cache.bytes(), cache.bytes() + cache.length()), expected);
    EXPECT_EQ(cache.description(), "<0c000000 10000000 00000000>");
}

TEST(Frame, IntegersAreLittleEndianLowWordFirst) {
    // Without beginEncoding() there is no length field, so the buffer holds exactly the 1 + 2 + 8
    // = 11 appended bytes. The values are chosen so that correct byte order reads 1 to 11.
    NFWriteCache cache;
    cache.appendInt8(0x01);
    cache.appendInt16(0x0302);
    cache.appendInt64(0x0b0a090807060504ULL);
    const Bytes expected = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    EXPECT_EQ(Bytes(cache.bytes(), cache.bytes() + cache.length()), expected);
}

// The 16-bit prefix must count bytes, not characters: the last row has two characters of 3 and 4
// bytes, hence 7. Each text is then read back to show that reader and writer agree.
TEST(Frame, StringPrefixCountsUtf8Bytes) {
    struct Case {
        std::string text;
        Bytes prefix;
    } cases[] = {
        {"ab", {0x02, 0x00}},
        {"\xC3\xA9\xC3\xA8", {0x04, 0x00}},             // two 2-byte characters
        {"\xE4\xB8\xAD\xF0\x9F\x98\x80", {0x07, 0x00}}, // CJK + emoji
    };
    for (const auto& c : cases) {
        NFWriteCache w;
        w.beginEncoding();
        w.appendString(c.text);
        w.finishEncoding();
        // 4 bytes of length field, 2 of prefix, then the text: 8 for "ab".
        ASSERT_EQ(w.length(), 4 + 2 + c.text.size());
        EXPECT_EQ(Bytes(w.bytes() + 4, w.bytes() + 6), c.prefix) << c.text;

        // Read it back in a 12-byte-or-larger frame: pad with a header-sized frame wrapper.
        ChunkReadStream in;
        // The encoded buffer has no command or rid, so a frame is built by hand around the string:
        // the length, two zero words for those fields, then prefix and text copied from byte 4 on.
        // For "ab" the length is 12 + 2 + 2 = 16.
        Bytes f = le32(static_cast<std::uint32_t>(12 + 2 + c.text.size()));
        Bytes rest = le32(0);
        f.insert(f.end(), rest.begin(), rest.end());
        f.insert(f.end(), rest.begin(), rest.end());
        f.insert(f.end(), w.bytes() + 4, w.bytes() + w.length());
        in.chunks.push_back(f);
        NFReadCache r;
        EXPECT_EQ(in.readNext(r), 2);
        r.beginDecoding();
        // Steps over the two zero words so that the string is next.
        std::uint32_t skip = 0;
        r.parseInt32(skip);
        r.parseInt32(skip);
        std::string back;
        EXPECT_TRUE(r.parseString(back));
        EXPECT_EQ(back, c.text);
        EXPECT_TRUE(r.isParsed());
    }
}

TEST(Frame, OverlongStringIsCutOnACharacterBoundary) {
    // A 16-bit prefix can state at most 65535 bytes. Cutting there would keep one byte of the
    // 3-byte character, so the whole character goes and 65534 remain, which is FFFE in hexadecimal
    // and is stored as FE FF.
    std::string text(65534, 'a');
    text += "\xE4\xB8\xAD"; // 65537 bytes, the last character straddles the limit
    NFWriteCache w;
    w.appendString(text);
    ASSERT_EQ(w.length(), 2u + 65534u);
    EXPECT_EQ(w.bytes()[0], 0xFE);
    EXPECT_EQ(w.bytes()[1], 0xFF);
}

// Lengths from 12, the bare header, up to 65536 are accepted. The rows sit on both sides of each
// limit, with 0 and the largest 32-bit value as extremes.
TEST(Frame, ReceivedLengthLimits) {
    struct Case {
        std::uint32_t length;
        bool accepted;
    } cases[] = {{11, false}, {12, true}, {65536, true}, {65537, false}, {0, false}, {0xffffffffu, false}};
    for (const auto& c : cases) {
        ChunkReadStream in;
        Bytes bytes = le32(c.length);
        // Supplies at least a full header and at most 70000 bytes, so the row with length
        // 0xffffffff does not try to allocate 4 GB.
        bytes.resize(std::max<std::size_t>(12, std::min<std::uint32_t>(c.length, 70000)), 0);
        in.chunks.push_back(bytes);
        NFReadCache cache;
        in.readNext(cache);
        if (c.accepted) {
            EXPECT_EQ(cache.packetLength(), c.length);
            EXPECT_TRUE(cache.canDecode());
            EXPECT_EQ(decodeOne(cache).length, c.length);
            EXPECT_EQ(cache.length(), 0u);
        } else {
            // A refused length empties the buffer, including the bytes that came after it, instead
            // of leaving the cache waiting for a frame that cannot be completed.
            EXPECT_EQ(cache.packetLength(), 0u) << c.length;
            EXPECT_EQ(cache.length(), 0u) << c.length;
            EXPECT_FALSE(cache.canDecode());
        }
    }
}

// A single read brings 19 + 12 = 31 bytes. The second frame must become decodable just by
// finishing the first, with no further read.
TEST(Frame, TwoFramesInOneReadDecodeInTurn) {
    ChunkReadStream in;
    Bytes both = frame(1, 0, R"({"a":1})");
    Bytes second = frame(7, 101);
    both.insert(both.end(), second.begin(), second.end());
    in.chunks.push_back(both);
    NFReadCache cache;
    EXPECT_EQ(in.readNext(cache), 2);
    ASSERT_TRUE(cache.canDecode());
    Header a = decodeOne(cache);
    EXPECT_EQ(a.command, 1u);
    EXPECT_EQ(a.body, R"({"a":1})");
    ASSERT_TRUE(cache.canDecode());
    Header b = decodeOne(cache);
    EXPECT_EQ(b.command, 7u);
    EXPECT_EQ(b.rid, 101u);
    EXPECT_EQ(b.length, 12u);
    EXPECT_TRUE(b.body.empty());
    EXPECT_FALSE(cache.canDecode());
    EXPECT_EQ(cache.length(), 0u);
}

TEST(Frame, FrameSplitOverThreeReadsDecodesWhenComplete) {
    // The frame has 12 + 15 = 27 bytes and arrives as 2, 12 and 13. The read result is 1 while the
    // frame is incomplete and 2 once it is whole.
    const Bytes whole = frame(5, 123, R"({"response":{}})");
    ChunkReadStream in;
    in.chunks.push_back(Bytes(whole.begin(), whole.begin() + 2)); // not even the length yet
    in.chunks.push_back(Bytes(whole.begin() + 2, whole.begin() + 14));
    in.chunks.push_back(Bytes(whole.begin() + 14, whole.end()));
    NFReadCache cache;
    EXPECT_EQ(in.readNext(cache), 1);
    EXPECT_FALSE(cache.canDecode());
    EXPECT_EQ(in.readNext(cache), 1);
    // With 14 bytes present the length field is complete, so the frame's size is already known
    // although it cannot be decoded yet.
    EXPECT_EQ(cache.packetLength(), whole.size());
    EXPECT_FALSE(cache.canDecode());
    EXPECT_EQ(in.readNext(cache), 2);
    ASSERT_TRUE(cache.canDecode());
    Header h = decodeOne(cache);
    EXPECT_EQ(h.rid, 123u);
    EXPECT_EQ(h.body, R"({"response":{}})");
    // A stream that offers nothing answers 2; nothing is decodable.
    EXPECT_EQ(in.readNext(cache), 2);
    EXPECT_FALSE(cache.canDecode());
}

TEST(Frame, ReadBufferGrowsForLargeFrames) {
    // The largest frame accepted: 12 header bytes and 65524 of body.
    const Bytes big = frame(6, 1, std::string(65536 - 12, 'x'));
    ChunkReadStream in;
    in.chunks.push_back(big);
    NFReadCache cache;
    EXPECT_EQ(in.readNext(cache), 2);
    EXPECT_GE(cache.capacity(), 65536u);
    EXPECT_EQ(decodeOne(cache).body.size(), 65536u - 12);
}

TEST(Frame, ParseNeverReadsPastTheFrame) {
    // Places a second frame directly behind a bodiless one, so there are bytes in the buffer to
    // read by mistake. After command and rid the first frame is used up, and each further parse
    // must fail even though more data follows.
    Bytes bytes = frame(3, 4);
    Bytes next = frame(9, 9);
    bytes.insert(bytes.end(), next.begin(), next.end());
    ChunkReadStream in;
    in.chunks.push_back(bytes);
    NFReadCache cache;
    in.readNext(cache);
    cache.beginDecoding();
    std::uint32_t v = 0;
    EXPECT_TRUE(cache.parseInt32(v));
    EXPECT_TRUE(cache.parseInt32(v));
    std::uint8_t byte = 0;
    std::string text;
    std::string_view view;
    EXPECT_FALSE(cache.parseInt8(byte));
    EXPECT_FALSE(cache.parseString(text));
    EXPECT_FALSE(cache.parseData(view, 1));
    cache.finishDecoding();
    // The first frame is gone, and this length is that of the second one.
    EXPECT_EQ(cache.packetLength(), 12u);
}

// Follows one 14-byte frame through a stream that takes nothing, then 7 bytes, then the remaining
// 7. kWriteNothing is the answer both for an empty buffer and for a stream without space;
// isWritten() tells that the latter still has data pending.
TEST(Frame, WriteResultsFollowTheStreamsAppetite) {
    NFWriteCache cache;
    BudgetWriteStream out;
    EXPECT_EQ(cache.writeToStream(out), kWriteNothing); // empty buffer counts as written
    cache.beginEncoding();
    cache.appendInt32(2);
    cache.appendInt32(0);
    cache.appendBytes("{}", 2);
    cache.finishEncoding();
    EXPECT_FALSE(cache.isWritten());
    EXPECT_EQ(cache.writeToStream(out), kWriteNothing); // the stream takes nothing
    out.budget = 7;
    EXPECT_EQ(cache.writeToStream(out), kWritePartial);
    EXPECT_EQ(cache.bytesWritten(), 7u);
    out.budget = 100;
    EXPECT_EQ(cache.writeToStream(out), kWriteComplete);
    EXPECT_TRUE(cache.isWritten());
    // A completed write empties the buffer, so the next call again finds nothing to send.
    EXPECT_EQ(cache.length(), 0u);
    // The two partial writes together must give the frame exactly once, with no byte repeated or
    // skipped at the break.
    EXPECT_EQ(out.taken, frame(2, 0, "{}"));
    EXPECT_EQ(cache.writeToStream(out), kWriteNothing);
}

// The buffer starts with 16374 of 16384 bytes used. Adding 5 fits and changes nothing; 100 is over
// by 90 and adds 8192; 9000 is over by 8990 and adds 12288; 20000 is over by 19990 and adds 20480.
// The additions are multiples of 4096.
TEST(Frame, WriteBufferGrowsInSteps) {
    struct Case {
        std::uint32_t extra;
        std::uint32_t capacity;
    } cases[] = {{5, 16384}, {100, 16384 + 8192}, {9000, 16384 + 12288}, {20000, 16384 + 20480}};
    for (const auto& c : cases) {
        NFWriteCache cache;
        const std::string fill(16384 - 10, 'a');
        cache.appendBytes(fill.data(), static_cast<std::uint32_t>(fill.size()));
        cache.increaseCapacityForExtraLength(c.extra);
        EXPECT_EQ(cache.capacity(), c.capacity) << c.extra;
        // Growing must carry the existing bytes over unchanged.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(cache.bytes()), cache.length()), fill);
    }
}

namespace {

// Everything has arrived; an endless stream keeps `refill` coming behind it.
class PendingBytesStream : public ArrivingReadStream {
public:
    // Appended again and again as the reader takes bytes. While it is not empty the stream has no
    // end, so a loop that reads until nothing is available would not return. When empty, the
    // stream ends with `bytes`.
    std::string refill;
    bool hasBytesAvailable() override { return !allTaken() || !refill.empty(); }
    long read(std::uint8_t* buffer, std::size_t max) override {
        // Tops up until a full read of `max` bytes can be served, so the reader is not held back
        // by a short read. Testing `refill` for emptiness keeps the loop finite for a stream that
        // does end.
        while (bytes.size() - taken < max && !refill.empty())
            bytes += refill;
        arrive();
        return ArrivingReadStream::read(buffer, max);
    }
};

std::string text(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

} // namespace

// One call never reads without end: it stops once a whole frame is buffered, once a bad length has emptied the
// buffer, or at the largest frame and the next length field, and leaves the rest in the stream.
TEST(Frame, OneReadCallIsBoundedWhateverTheServerSends) {
    struct Case {
        const char* name;
        std::string head;
        std::string refill;
        // The most bytes one call may take from the stream.
        std::size_t maxTaken;
        // The least the cache must hold after the call: 65536 where the whole largest frame should
        // be buffered, 0 where the row sets no lower bound.
        std::uint32_t lengthAfter;
    } cases[] = {
        {"endless frames", {}, text(frame(6, 1, std::string(1000, 'x'))), NFCache::kInitialCapacity, 0},
        {"a bad length, then junk", text(le32(100u << 20)), std::string(4096, '\0'), NFCache::kInitialCapacity, 0},
        {"the largest frame, streamed", text(le32(65536)), std::string(4096, 'j'), 2 * NFReadCache::kReadLimit, 65536},
    };
    for (const auto& c : cases) {
        PendingBytesStream in;
        in.bytes = c.head;
        in.refill = c.refill;
        NFReadCache cache;
        // The result is kReadThrough although the stream still has bytes, so a caller must not
        // take it to mean that the stream is drained.
        EXPECT_EQ(cache.readFromStream(in), NFReadCache::kReadThrough) << c.name;
        EXPECT_LE(in.taken, c.maxTaken) << c.name;
        EXPECT_LE(cache.length(), NFReadCache::kReadLimit + NFCache::kInitialCapacity) << c.name;
        EXPECT_GE(cache.length(), c.lengthAfter) << c.name;
        EXPECT_TRUE(in.hasBytesAvailable()) << c.name;
    }
}

// 200 frames arriving in one burst are all decoded, in order, over several bounded calls.
TEST(Frame, ABurstOfFramesIsDecodedInOrderOverSeveralCalls) {
    // Frame sizes run from 221 bytes for rid 1 to 2012 for rid 200, 223300 in total. That is
    // several times the largest frame, so one bounded call cannot take it all, and the varying
    // sizes make frames fall across the ends of reads.
    PendingBytesStream in;
    for (std::uint32_t rid = 1; rid <= 200; ++rid)
        in.bytes += text(frame(7, rid, std::string(200 + rid * 9, 'b')));
    NFReadCache cache;
    std::vector<std::uint32_t> rids;
    int calls = 0;
    // The limit of 1000 calls turns a cache that stops making progress into a failed test instead
    // of an endless loop.
    while (in.hasBytesAvailable() && calls < 1000) {
        ++calls;
        cache.readFromStream(in);
        // Takes out every whole frame before reading again. The outer loop looks only at the
        // stream, so frames still buffered after the last read would otherwise be missed.
        while (cache.canDecode()) {
            const std::uint32_t length = cache.packetLength();
            cache.beginDecoding();
            std::uint32_t command = 0, rid = 0;
            cache.parseInt32(command);
            cache.parseInt32(rid);
            EXPECT_EQ(length, 12u + 200 + rid * 9);
            rids.push_back(rid);
            // The body was not parsed, yet the next frame must start at the right place:
            // finishDecoding() moves on by the frame's length, not by what was read.
            cache.finishDecoding();
        }
    }
    ASSERT_EQ(rids.size(), 200u);
    for (std::uint32_t i = 0; i < 200; ++i)
        EXPECT_EQ(rids[i], i + 1);
    EXPECT_GT(calls, 1);
    EXPECT_EQ(cache.length(), 0u);
}

// The buffer grows for a large frame and gives the memory back once it is empty again.
TEST(Frame, AnEmptiedBufferGivesBackWhatALargeFrameTook) {
    PendingBytesStream in;
    // The first frame has the largest accepted length and the second is a bare header. As the
    // capacity stays within kMaxPacketLength, the second has to wait in the stream, which leaves
    // the buffer empty once the first is decoded.
    in.bytes = text(frame(6, 1, std::string(65536 - 12, 'x'))) + text(frame(6, 2));
    NFReadCache cache;
    EXPECT_EQ(cache.readFromStream(in), NFReadCache::kReadThrough);
    EXPECT_GT(cache.capacity(), NFReadCache::kKeptCapacity);
    EXPECT_LE(cache.capacity(), NFReadCache::kMaxPacketLength);
    EXPECT_EQ(decodeOne(cache).body.size(), 65536u - 12);
    EXPECT_EQ(cache.capacity(), NFCache::kInitialCapacity);
    EXPECT_EQ(cache.readFromStream(in), NFReadCache::kReadThrough); // the next frame was left in the stream
    EXPECT_EQ(decodeOne(cache).rid, 2u);
}
