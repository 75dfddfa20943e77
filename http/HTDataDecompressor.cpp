/*
 * Inflates gzip or zlib data, from one buffer or from a file that HTFileCodec feeds in pieces.
 * Each decompressor keeps one z_stream across its chunks, together with mProduced, the number of
 * bytes handed out since setupStream. uncompressBytes checks that total against a process-wide cap
 * while it grows its output, so the limit applies to the stream as a whole and not to a single
 * chunk.
 */
#include "http/HTDataDecompressor.h"

#include "http/HTFileCodec.h"
#include "http/HTRequestErrors.h"
#include "platform/foundation/Error.h"
#include "platform/net/NetErrors.h"

#include <atomic>
#include <cerrno>
#include <vector>
#include <zlib.h>

struct HTDataDecompressor::Stream {
    z_stream z{};
};

namespace {
// Atomic because all decompressors share it; uncompressBytes reads it once per call, so a new
// value takes effect at the next chunk.
std::atomic<uint64_t> gMaximumInflatedSize{64ull * 1024 * 1024};
} // namespace

uint64_t HTDataDecompressor::maximumInflatedSize() {
    return gMaximumInflatedSize.load();
}
void HTDataDecompressor::setMaximumInflatedSize(uint64_t bytes) {
    gMaximumInflatedSize.store(bytes);
}

HTDataDecompressor::HTDataDecompressor() : mStream(std::make_unique<Stream>()) {}

HTDataDecompressor::~HTDataDecompressor() {
    if (mStreamReady) closeStream();
}

std::shared_ptr<HTDataDecompressor> HTDataDecompressor::decompressor() {
    std::shared_ptr<HTDataDecompressor> d(new HTDataDecompressor());
    d->setupStream();
    return d;
}

std::shared_ptr<pf::Error> HTDataDecompressor::inflateErrorWithCode(int code) {
    return makeRequestError(HTCompressionError, "Decompression of data failed with code " + std::to_string(code));
}

std::shared_ptr<pf::Error> HTDataDecompressor::setupStream() {
    if (mStreamReady) return nullptr;
    mStream->z = z_stream{};
    // 47 is 15 for the largest window plus 32, which lets zlib detect a gzip or zlib header by
    // itself.
    int status = inflateInit2(&mStream->z, 47);
    if (status != Z_OK) return inflateErrorWithCode(status);
    mStreamReady = true;
    mProduced = 0;
    return nullptr;
}

std::shared_ptr<pf::Error> HTDataDecompressor::closeStream() {
    if (!mStreamReady) return nullptr;
    mStreamReady = false;
    int status = inflateEnd(&mStream->z);
    if (status != Z_OK) return inflateErrorWithCode(status);
    return nullptr;
}

std::string HTDataDecompressor::uncompressBytes(const uint8_t* bytes, size_t length, std::shared_ptr<pf::Error>* error,
                                                bool* ok) {
    if (ok) *ok = true;
    if (length == 0) return {};
    if (!mStreamReady) {
        if (error) *error = inflateErrorWithCode(Z_STREAM_ERROR);
        if (ok) *ok = false;
        return {};
    }
    auto& z = mStream->z;
    const uint64_t cap = maximumInflatedSize();
    size_t growth = std::max<size_t>(length / 2, 1024);
    size_t first = length + length / 2;
    // The first buffer is clipped to what the cap leaves: with a cap of 1000, 900 bytes produced
    // and 200 coming in, 300 becomes 100. The inner min keeps the subtraction from wrapping when
    // the cap was lowered below mProduced.
    if (mProduced + first > cap) first = static_cast<size_t>(std::max<uint64_t>(cap - std::min(cap, mProduced), 1));
    std::string out(std::max<size_t>(first, 64), '\0');
    z.next_in = const_cast<Bytef*>(bytes);
    z.avail_in = static_cast<uInt>(length);
    uLong start = z.total_out;
    auto failWith = [&](int code) {
        if (error) *error = inflateErrorWithCode(code);
        if (ok) *ok = false;
        return std::string();
    };
    for (;;) {
        size_t produced = z.total_out - start;
        // Tested before the buffer grows, so memory use stops soon after the cap is passed.
        if (mProduced + produced > cap) return failWith(Z_MEM_ERROR);
        if (produced >= out.size()) out.resize(out.size() + growth);
        // Set again on each pass because resize may move the string's storage.
        z.next_out = reinterpret_cast<Bytef*>(out.data() + produced);
        z.avail_out = static_cast<uInt>(out.size() - produced);
        int status = inflate(&z, Z_NO_FLUSH);
        if (status == Z_STREAM_END) break;
        if (status == Z_BUF_ERROR && z.avail_in == 0) break; // nothing more to do with this chunk
        if (status != Z_OK) return failWith(status);
        // Room left over means this chunk's input is used up; a full buffer means more output may
        // be waiting.
        if (z.avail_out > 0) break;
    }
    size_t produced = z.total_out - start;
    // The loop can leave right after an inflate call, so its last output has not been checked yet.
    if (mProduced + produced > cap) return failWith(Z_MEM_ERROR);
    // Carried over to the next chunk: under a 64 MiB cap, 40 MiB followed by 30 MiB fails on the
    // second call.
    mProduced += produced;
    out.resize(produced);
    return out;
}

std::string HTDataDecompressor::uncompressData(const std::string& bytes, std::shared_ptr<pf::Error>* error, bool* ok) {
    if (ok) *ok = true;
    if (bytes.empty()) return {};
    auto d = decompressor();
    return d->uncompressBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), error, ok);
}

bool HTDataDecompressor::uncompressDataFromFile(const std::string& source, const std::string& destination,
                                                std::shared_ptr<pf::Error>* error) {
    auto d = decompressor();
    // No call for the end of input is needed, since compressed data marks its own end; the
    // last-chunk flag is therefore ignored.
    HTFileCodec codec{"Decompression", false, [&] { return d->streamReady(); },
                      [&](const uint8_t* bytes, size_t length, bool, std::shared_ptr<pf::Error>* e, bool* ok) {
                          return d->uncompressBytes(bytes, length, e, ok);
                      },
                      [&] { return d->closeStream(); }};
    return codec.run(source, destination, error);
}
