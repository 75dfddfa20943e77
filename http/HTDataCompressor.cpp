#include "http/HTDataCompressor.h"

#include "http/HTRequestErrors.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/FileUtil.h"
#include "platform/net/NetErrors.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

struct HTDataCompressor::Stream {
    z_stream z{};
};

namespace {
constexpr size_t kFileChunk = 262144;

} // namespace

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
    int status = deflateInit2(&mStream->z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
    if (status != Z_OK) return deflateErrorWithCode(status);
    mStreamReady = true;
    return nullptr;
}

std::shared_ptr<pf::Error> HTDataCompressor::closeStream() {
    if (!mStreamReady) return nullptr;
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
    if (length == 0 && shouldFinish && mStream->z.total_in == 0) return {};
    auto& z = mStream->z;
    size_t half = length / 2;
    size_t growth = std::max<size_t>(half, 1024);
    std::string out(std::max<size_t>(half, 64), '\0');
    z.next_in = const_cast<Bytef*>(bytes);
    z.avail_in = static_cast<uInt>(length);
    uLong start = z.total_out;
    for (;;) {
        size_t produced = z.total_out - start;
        if (produced >= out.size()) out.resize(out.size() + growth);
        z.next_out = reinterpret_cast<Bytef*>(out.data() + produced);
        z.avail_out = static_cast<uInt>(out.size() - produced);
        int status = deflate(&z, shouldFinish ? Z_FINISH : Z_NO_FLUSH);
        if (status == Z_STREAM_END) break;
        if (status != Z_OK && !(status == Z_BUF_ERROR && z.avail_in == 0 && !shouldFinish)) {
            if (error) *error = deflateErrorWithCode(status);
            if (ok) *ok = false;
            return {};
        }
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
    int out = ::open(destination.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0) {
        if (error)
            *error =
                makeRequestError(HTCompressionError, "Compression of " + source +
                                                         " failed because we were to create a file at " + destination);
        return false;
    }
    struct stat st;
    if (::stat(source.c_str(), &st) != 0) {
        ::close(out);
        if (error)
            *error =
                makeRequestError(HTCompressionError, "Compression of " + source + " failed the file does not exist");
        return false;
    }
    int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    auto c = compressor();
    std::vector<uint8_t> buf(kFileChunk);
    bool ok = true;
    while (c->streamReady()) {
        ssize_t n = in < 0 ? -1 : ::read(in, buf.data(), buf.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            if (error)
                *error = makeRequestError(HTCompressionError,
                                          "Compression of " + source +
                                              " failed because we were unable to read from the source data file",
                                          pf::posixError(in < 0 ? ENOENT : errno));
            c->closeStream();
            ok = false;
            break;
        }
        bool last = static_cast<size_t>(n) < kFileChunk;
        bool chunkOk = true;
        std::string produced = c->compressBytes(buf.data(), static_cast<size_t>(n), error, last, &chunkOk);
        if (!chunkOk) {
            c->closeStream();
            ok = false;
            break;
        }
        if (!pf::FileUtil::writeAll(out, produced)) {
            if (error)
                *error = makeRequestError(
                    HTCompressionError,
                    "Compression of " + source +
                        " failed because we were unable to write to the destination data file at " + destination,
                    pf::posixError(errno));
            c->closeStream();
            ok = false;
            break;
        }
        if (last) break;
    }
    if (in >= 0) ::close(in);
    ::close(out);
    if (!ok) return false;
    if (auto e = c->closeStream()) {
        if (error) *error = e;
        return false;
    }
    return true;
}
