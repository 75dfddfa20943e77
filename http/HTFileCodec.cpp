/*
 * Streams a source file through a conversion step into a destination file, the loop shared by
 * compression and decompression. Callers supply the callbacks: ready is asked before each read,
 * step turns one chunk into output, and close ends the stream after the loop, on success or
 * failure. Errors from step are passed on as they are, while file errors are wrapped with the verb
 * and source path.
 */
#include "http/HTFileCodec.h"

#include "http/HTRequestErrors.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/UniqueFd.h"
#include "platform/net/NetErrors.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {
constexpr size_t kFileChunk = 262144;
} // namespace

bool HTFileCodec::run(const std::string& source, const std::string& destination,
                      std::shared_ptr<pf::Error>* error) const {
    auto fail = [&](const std::string& text, std::shared_ptr<pf::Error> underlying = nullptr) {
        if (error) *error = makeRequestError(HTCompressionError, verb + " of " + source + text, std::move(underlying));
    };
    // This empties the destination before the source is even looked at, so the two paths must
    // differ.
    pf::UniqueFd out(::open(destination.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (!out) {
        fail(" failed because we were to create a file at " + destination);
        return false;
    }
    struct stat st;
    if (::stat(source.c_str(), &st) != 0) {
        fail(" failed the file does not exist");
        return false;
    }
    pf::UniqueFd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    std::vector<uint8_t> buf(kFileChunk);
    bool ok = true;
    while (ready()) {
        // A source that could not be opened is treated as a failed read, so both share one error
        // path.
        ssize_t n = !in ? -1 : ::read(in.get(), buf.data(), buf.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            fail(" failed because we were unable to read from the source data file",
                 pf::posixError(!in ? ENOENT : errno));
            ok = false;
            break;
        }
        // A short read marks the end of a regular file: 300000 bytes arrive as 262144 and then
        // 37856, the last. A file of exactly 262144 bytes needs a further read of 0 to be marked
        // as ended.
        const bool last = static_cast<size_t>(n) < kFileChunk;
        if (n == 0 && !needsEndOfInput) break;
        bool chunkOk = true;
        std::string produced = step(buf.data(), static_cast<size_t>(n), last, error, &chunkOk);
        if (!chunkOk) {
            ok = false;
            break;
        }
        if (!pf::FileUtil::writeAll(out.get(), produced)) {
            fail(" failed because we were unable to write to the destination data file at " + destination,
                 pf::posixError(errno));
            ok = false;
            break;
        }
        if (last && needsEndOfInput) break;
    }
    in.reset();
    // The output is closed in either case, since some write errors show up only then, but an
    // earlier error is not overwritten.
    if (int closed = out.close(); ok && closed != 0) {
        fail(" failed because we were unable to write to the destination data file at " + destination,
             pf::posixError(closed));
        ok = false;
    }
    if (!ok) {
        // The error already reported matters more, so the result of this close is dropped.
        close();
        return false;
    }
    if (auto e = close()) {
        if (error) *error = e;
        return false;
    }
    return true;
}
