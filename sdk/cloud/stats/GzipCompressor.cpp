/*
 * Compresses bytes into gzip format with one zlib deflate stream. compressData is the one-step
 * path: it makes a ready compressor, feeds it everything and finishes the stream. For input in
 * pieces, setupStream must succeed first, then compressBytes takes each piece with shouldFinish
 * set on the last, and closeStream or the destructor frees zlib's state. The ready flag keeps
 * setup and release from running twice.
 */
#include "sdk/cloud/stats/GzipCompressor.h"

#include <algorithm>

#include <zlib.h>

struct GzipCompressor::Stream {
    z_stream z{};
};

GzipCompressor::GzipCompressor() : mStream(std::make_unique<Stream>()) {}

GzipCompressor::~GzipCompressor() {
    closeStream();
}

std::unique_ptr<GzipCompressor> GzipCompressor::compressor() {
    auto compressor = std::make_unique<GzipCompressor>();
    compressor->setupStream();
    return compressor;
}

std::optional<std::string> GzipCompressor::compressData(std::string_view data) {
    return compressor()->compressBytes(data.data(), data.size(), true);
}

void GzipCompressor::setupStream() {
    if (mStreamReady) {
        return;
    }
    z_stream& z = mStream->z;
    z.zalloc = Z_NULL;
    z.zfree = Z_NULL;
    z.opaque = Z_NULL;
    z.next_in = Z_NULL;
    z.avail_in = 0;
    // Window bits 31 are 15, for a 32 KB window, plus 16, which asks zlib for the gzip header and
    // trailer.
    mStreamReady = deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY) == Z_OK;
}

void GzipCompressor::closeStream() {
    if (mStreamReady) {
        mStreamReady = false;
        deflateEnd(&mStream->z);
    }
}

std::optional<std::string> GzipCompressor::compressBytes(const void* bytes, std::size_t length, bool shouldFinish) {
    if (length == 0 || !mStreamReady) {
        return std::nullopt;
    }
    z_stream& z = mStream->z;
    // The buffer starts at what deflate can produce for the input at most (so even one byte needs no loop of
    // empty growth steps), and grows by half the input, at least by a kilobyte, when deflate asks for more.
    std::size_t step = std::max<std::size_t>(length / 2, 1024);
    std::string out(deflateBound(&z, static_cast<uLong>(length)), '\0');
    z.next_in = static_cast<Bytef*>(const_cast<void*>(bytes));
    z.avail_in = static_cast<uInt>(length);
    // total_out counts over the stream's whole life, so its starting value is subtracted to get
    // this call's output alone.
    const uLong start = z.total_out;
    while (true) {
        std::size_t produced = z.total_out - start;
        if (produced >= out.size()) {
            out.resize(out.size() + step);
        }
        z.next_out = reinterpret_cast<Bytef*>(out.data() + produced);
        z.avail_out = static_cast<uInt>(out.size() - produced);
        int status = deflate(&z, shouldFinish ? Z_FINISH : Z_NO_FLUSH);
        if (status == Z_STREAM_END) {
            break;
        }
        if (status != Z_OK && status != Z_BUF_ERROR) {
            return std::nullopt;
        }
        // A buffer error with the output full only asks for more room, and the loop goes round.
        // With room left, deflate cannot progress, and repeating the call would never end.
        if (status == Z_BUF_ERROR && z.avail_out != 0) {
            return std::nullopt;
        }
        if (z.avail_out != 0 && !shouldFinish) {
            break;
        }
    }
    out.resize(z.total_out - start);
    return out;
}
