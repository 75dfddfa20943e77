/*
 * Produces gzip data with zlib's deflate, from one buffer in memory or from a file read in pieces.
 * Both static entry points create a compressor and feed it through compressBytes; for files,
 * HTFileCodec runs the read and write loop and calls back here. The z_stream carries state from
 * chunk to chunk, so chunks must arrive in order and the last must ask for finishing. mStreamReady
 * records whether deflateEnd is still owed.
 */
#include "http/HTDataCompressor.h"

#include "http/HTFileCodec.h"
#include "http/HTRequestErrors.h"
#include "platform/foundation/Error.h"
#include "platform/net/NetErrors.h"

#include <cerrno>
#include <cstdio>
#include <vector>
#include <zlib.h>

struct HTDataCompressor::Stream {
    z_stream z{};
};

HTDataCompressor::HTDataCompressor() : mStream(std::make_unique<Stream>()) {}

HTDataCompressor::~HTDataCompressor() {
    if (mStreamReady) closeStream();
}

std::shared_ptr<HTDataCompressor> HTDataCompressor::compressor() {
    std::shared_ptr<HTDataCompressor> c(new HTDataCompressor());
    c->setupStream();
    return c;
}

std::shared_ptr<pf::Error> HTDataCompressor::deflateErrorWithCode(int code) {
    return makeRequestError(HTCompressionError, "Compression of data failed with code " + std::to_string(code));
}

std::shared_ptr<pf::Error> HTDataCompressor::setupStream() {
    if (mStreamReady) return nullptr;
    mStream->z = z_stream{};
    // Window bits 31 are 15 for the largest window plus 16, which makes zlib write a gzip header
    // and trailer.
    int status = deflateInit2(&mStream->z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
    if (status != Z_OK) return deflateErrorWithCode(status);
    mStreamReady = true;
    return nullptr;
}

std::shared_ptr<pf::Error> HTDataCompressor::closeStream() {
    if (!mStreamReady) return nullptr;
    // Cleared before deflateEnd, so a later close finds nothing left to end.
    mStreamReady = false;
    int status = deflateEnd(&mStream->z);
    // Ending a stream that was not finished answers Z_DATA_ERROR; the memory is released all the same.
    if (status != Z_OK && status != Z_DATA_ERROR) return deflateErrorWithCode(status);
    return nullptr;
}

std::string HTDataCompressor::compressBytes(const uint8_t* bytes, size_t length, std::shared_ptr<pf::Error>* error,
                                            bool shouldFinish, bool* ok) {
    if (ok) *ok = true;
    if (length == 0 && !shouldFinish) return {};
    // Finishing a stream that took no input gives no bytes rather than an empty gzip member, so an
    // empty file compresses to an empty file.
    if (length == 0 && shouldFinish && mStream->z.total_in == 0) return {};
    auto& z = mStream->z;
    size_t half = length / 2;
    size_t growth = std::max<size_t>(half, 1024);
    // A first guess that grows on demand: 100 input bytes start with 64 bytes of room, and the
    // first growth makes that 1088.
    std::string out(std::max<size_t>(half, 64), '\0');
    z.next_in = const_cast<Bytef*>(bytes);
    z.avail_in = static_cast<uInt>(length);
    // total_out counts over the whole stream, so this chunk's share is measured from here.
    uLong start = z.total_out;
    for (;;) {
        size_t produced = z.total_out - start;
        if (produced >= out.size()) out.resize(out.size() + growth);
        z.next_out = reinterpret_cast<Bytef*>(out.data() + produced);
        z.avail_out = static_cast<uInt>(out.size() - produced);
        int status = deflate(&z, shouldFinish ? Z_FINISH : Z_NO_FLUSH);
        if (status == Z_STREAM_END) break;
        // Z_BUF_ERROR with no input left only means that the previous pass filled the buffer
        // exactly.
        if (status != Z_OK && !(status == Z_BUF_ERROR && z.avail_in == 0 && !shouldFinish)) {
            if (error) *error = deflateErrorWithCode(status);
            if (ok) *ok = false;
            return {};
        }
        // Spare room means deflate has taken all the input; when finishing, only Z_STREAM_END may
        // end the loop.
        if (z.avail_out > 0 && !shouldFinish) break;
    }
    out.resize(z.total_out - start);
    return out;
}

std::string HTDataCompressor::compressData(const std::string& bytes, std::shared_ptr<pf::Error>* error, bool* ok) {
    if (ok) *ok = true;
    if (bytes.empty()) return {};
    auto c = compressor();
    return c->compressBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), error, true, ok);
}

bool HTDataCompressor::compressDataFromFile(const std::string& source, const std::string& destination,
                                            std::shared_ptr<pf::Error>* error) {
    auto c = compressor();
    HTFileCodec codec{"Compression", true, [&] { return c->streamReady(); },
                      [&](const uint8_t* bytes, size_t length, bool last, std::shared_ptr<pf::Error>* e, bool* ok) {
                          return c->compressBytes(bytes, length, e, last, ok);
                      },
                      [&] { return c->closeStream(); }};
    return codec.run(source, destination, error);
}
