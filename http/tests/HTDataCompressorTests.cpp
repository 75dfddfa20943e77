/*
 * Checks gzip packing and unpacking in memory, as a stream and between files, mostly by sending
 * data through both directions and comparing it with the input. Plain zlib output, corrupt bytes,
 * missing files and oversized results cover the cases where the two directions do not simply
 * mirror each other. Failures are read from the success flag and the error object. The size cap is
 * static state, so the test that lowers it also puts it back.
 */
#include "http/HTDataCompressor.h"
#include "http/HTDataDecompressor.h"
#include "http/HTRequestErrors.h"
#include "platform/foundation/Error.h"
#include "platform/testing/TempHome.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <zlib.h>

namespace {

// A file that cannot be opened gives an empty string, the same as an empty file, so callers cannot
// tell the two apart.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The bytes depend on n alone, so a failure can be repeated. Every seventh byte comes from a
// generator that wraps at 32 bits and compresses poorly; the others cycle through 13 letters and
// compress well.
std::string pattern(size_t n) {
    std::string s(n, '\0');
    uint32_t x = 12345;
    for (size_t i = 0; i < n; ++i) {
        x = x * 1103515245 + 12345;
        s[i] = static_cast<char>((i % 7 == 0) ? (x >> 16) : 'a' + i % 13);
    }
    return s;
}

TEST(HTGzipTest, BlocksRoundTripWithTheGzipMagic) {
    for (size_t n : {size_t(1), size_t(2), size_t(1000), size_t(300000)}) {
        std::string data = pattern(n);
        std::shared_ptr<pf::Error> err;
        bool ok = false;
        std::string packed = HTDataCompressor::compressData(data, &err, &ok);
        ASSERT_TRUE(ok) << n;
        ASSERT_GE(packed.size(), 2u);
        EXPECT_EQ(static_cast<unsigned char>(packed[0]), 0x1f);
        EXPECT_EQ(static_cast<unsigned char>(packed[1]), 0x8b);
        EXPECT_EQ(HTDataDecompressor::uncompressData(packed, &err, &ok), data) << n;
        EXPECT_TRUE(ok);
    }
    bool ok = false;
    std::shared_ptr<pf::Error> err;
    // Empty input gives empty output and counts as success: no gzip header is written around
    // nothing.
    EXPECT_EQ(HTDataCompressor::compressData("", &err, &ok), "");
    EXPECT_TRUE(ok);
    EXPECT_EQ(err, nullptr);
}

TEST(HTGzipTest, InflatesZlibDataAndRejectsCorruptData) {
    std::string data = pattern(5000);
    // compress() takes the room available in len and leaves the real length there, so the buffer
    // starts at the upper bound and is cut down afterwards.
    uLongf len = compressBound(data.size());
    std::string zlibbed(len, '\0');
    ASSERT_EQ(compress(reinterpret_cast<Bytef*>(zlibbed.data()), &len, reinterpret_cast<const Bytef*>(data.data()),
                       data.size()),
              Z_OK);
    zlibbed.resize(len);
    bool ok = false;
    EXPECT_EQ(HTDataDecompressor::uncompressData(zlibbed, nullptr, &ok), data);
    EXPECT_TRUE(ok);

    std::shared_ptr<pf::Error> err;
    // The explicit length is needed because the header holds null bytes. Ten header bytes are
    // followed by the eight of "garbage!"; 'g' is 0x67, whose low three bits announce a last block
    // of the reserved type 3, hence Z_DATA_ERROR.
    HTDataDecompressor::uncompressData(std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03garbage!!", 18), &err, &ok);
    EXPECT_FALSE(ok);
    ASSERT_TRUE(err);
    EXPECT_EQ(err->domain(), HTRequestErrorDomain);
    EXPECT_EQ(err->code(), HTCompressionError);
    EXPECT_EQ(err->localizedDescription(), "Decompression of data failed with code " + std::to_string(Z_DATA_ERROR));
}

TEST(HTGzipTest, StreamStopsAfterTheEndOfTheMember) {
    std::string packed = HTDataCompressor::compressData("first", nullptr);
    auto d = HTDataDecompressor::decompressor();
    bool ok = false;
    std::string out = d->uncompressBytes(reinterpret_cast<const uint8_t*>(packed.data()), packed.size(), nullptr, &ok);
    EXPECT_EQ(out, "first");
    // The same object still remembers that its member has ended, so further bytes yield nothing
    // rather than being read as a new header.
    out = d->uncompressBytes(reinterpret_cast<const uint8_t*>("trailing"), 8, nullptr, &ok);
    EXPECT_EQ(out, "");
}

TEST(HTGzipTest, InflatingIsCapped) {
    uint64_t cap = HTDataDecompressor::maximumInflatedSize();
    EXPECT_EQ(cap, 64ull * 1024 * 1024);
    HTDataDecompressor::setMaximumInflatedSize(1 << 20);
    std::string packed = HTDataCompressor::compressData(std::string(4 << 20, '\0'), nullptr);
    EXPECT_LT(packed.size(), 8000u);
    // Starts as true so that the check below proves the call wrote false.
    bool ok = true;
    std::shared_ptr<pf::Error> err;
    // Four MiB against a cap of one: the result is empty, not the first MiB.
    EXPECT_EQ(HTDataDecompressor::uncompressData(packed, &err, &ok), "");
    EXPECT_FALSE(ok);
    ASSERT_TRUE(err);
    EXPECT_EQ(err->code(), HTCompressionError);
    // Exactly the cap still passes, so the limit is inclusive.
    std::string fits = HTDataCompressor::compressData(std::string(1 << 20, '\0'), nullptr);
    EXPECT_EQ(HTDataDecompressor::uncompressData(fits, nullptr, &ok).size(), size_t(1) << 20);
    EXPECT_TRUE(ok);
    HTDataDecompressor::setMaximumInflatedSize(cap);
}

TEST(HTGzipTest, FilesRoundTripInChunks) {
    pf::TempHome home;
    // No data, 256 KiB, twice that, and a size that leaves a remainder of 175713 bytes after the
    // second 256 KiB.
    for (size_t n : {size_t(0), size_t(262144), size_t(2 * 262144), size_t(700001)}) {
        SCOPED_TRACE(n);
        std::string data = pattern(n);
        std::string src = home.file("src"), packed = home.file("packed"), back = home.file("back");
        // The temporary stream closes at the end of this statement, so the data is on disk before
        // the compressor opens the file.
        std::ofstream(src, std::ios::binary) << data;
        std::shared_ptr<pf::Error> err;
        ASSERT_TRUE(HTDataCompressor::compressDataFromFile(src, packed, &err));
        ASSERT_TRUE(HTDataDecompressor::uncompressDataFromFile(packed, back, &err));
        EXPECT_EQ(readFile(back), data);
    }
    std::string missing = home.file("missing");
    std::string dest = home.file("dest");
    std::shared_ptr<pf::Error> err;
    EXPECT_FALSE(HTDataCompressor::compressDataFromFile(missing, dest, &err));
    ASSERT_TRUE(err);
    EXPECT_EQ(err->localizedDescription(), "Compression of " + missing + " failed the file does not exist");
    EXPECT_EQ(readFile(dest), "");
    std::string badDest = home.file("no/such/dir/out");
    // Source and destination are both unusable here; the error about the destination is the one
    // reported.
    EXPECT_FALSE(HTDataDecompressor::uncompressDataFromFile(missing, badDest, &err));
    EXPECT_EQ(err->localizedDescription(),
              "Decompression of " + missing + " failed because we were to create a file at " + badDest);
}

} // namespace
