#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// One deflate stream written with the gzip wrapper (zlib: level -1, method 8, window bits 31, memory level 8,
// strategy 0).
class GzipCompressor {
public:
    GzipCompressor();
    ~GzipCompressor();
    GzipCompressor(const GzipCompressor&) = delete;
    GzipCompressor& operator=(const GzipCompressor&) = delete;

    // A compressor whose stream is set up.
    static std::unique_ptr<GzipCompressor> compressor();
    // A fresh compressor over the whole data, finishing the stream; nothing for empty data or a deflate error.
    static std::optional<std::string> compressData(std::string_view data);

    void setupStream();
    void closeStream();
    bool streamReady() const { return mStreamReady; }
    // The bytes the stream produces for the input; nothing for no input or a deflate error.
    std::optional<std::string> compressBytes(const void* bytes, std::size_t length, bool shouldFinish);

private:
    struct Stream;
    std::unique_ptr<Stream> mStream;
    bool mStreamReady = false;
};
