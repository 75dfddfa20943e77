/*
 * Gathers a download's first bytes in memory, then writes to a temporary file. open() comes first,
 * append() takes the chunks in order, and finish() writes the rest, flushes and closes. A failed
 * write sets mFailed, and append() and finish() then refuse until open() starts afresh. The path
 * outlives the closing, so the destructor still removes a finished file unless keep() was called.
 */
#include "media/cache/MCDownloadFile.h"

#include "media/cache/MCCacheTemporaries.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

MCDownloadFile::MCDownloadFile() = default;

MCDownloadFile::~MCDownloadFile() {
    discard();
}

bool MCDownloadFile::open() {
    discard();
    mFailed = false;
    mPath = MCCacheTemporaries::newFile();
    mFd = ::open(mPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (mFd < 0) {
        mPath.clear();
        return false;
    }
    mBuffer.reserve(kBufferCapacity);
    return true;
}

bool MCDownloadFile::append(std::string_view chunk, std::size_t received) {
    if (mFd < 0 || mFailed) return false;
    // `received` already includes this chunk: with 500000 bytes gathered, a chunk of 30000 makes
    // 530000, so the buffer goes out first and the chunk after it.
    if (received < kGatheredBytes) {
        mBuffer.append(chunk);
        return true;
    }
    // Gathering is over: what was gathered goes out, and from now on every chunk straight from where it arrived.
    return writeCachedData() && writeOut(chunk);
}

bool MCDownloadFile::writeCachedData() {
    const bool good = writeOut(mBuffer);
    std::string().swap(mBuffer); // not needed again by this download
    return good;
}

bool MCDownloadFile::writeOut(std::string_view bytes) {
    std::size_t done = 0;
    while (!mFailed && done < bytes.size()) {
        long n = mWriter ? mWriter(mFd, bytes.data() + done, bytes.size() - done)
                         : static_cast<long>(::write(mFd, bytes.data() + done, bytes.size() - done));
        // Only write(2) is known to set errno; a custom writer's negative result counts as a
        // failure at once.
        if (n < 0 && errno == EINTR && !mWriter) continue;
        if (n <= 0) {
            mFailed = true;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    return !mFailed;
}

bool MCDownloadFile::finish() {
    if (mFd < 0 || mFailed) return false;
    bool good = writeCachedData();
    good = ::fsync(mFd) == 0 && good;
    close();
    return good;
}

void MCDownloadFile::close() {
    if (mFd >= 0) ::close(mFd);
    mFd = -1;
}

void MCDownloadFile::discard() {
    close();
    std::string().swap(mBuffer);
    if (!mPath.empty()) std::remove(mPath.c_str());
    mPath.clear();
}
