#include "media/cache/MCDownloadFile.h"

#include "media/cache/MCCacheTemporaries.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

MCDownloadFile::MCDownloadFile() {
    mBuffer.reserve(kBufferCapacity);
}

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
    return true;
}

bool MCDownloadFile::append(std::string_view chunk, std::size_t received) {
    if (mFd < 0 || mFailed) return false;
    mBuffer.append(chunk);
    if (received >= kGatheredBytes) return writeCachedData();
    return true;
}

bool MCDownloadFile::writeCachedData() {
    std::size_t done = 0;
    while (done < mBuffer.size()) {
        long n = mWriter ? mWriter(mFd, mBuffer.data() + done, mBuffer.size() - done)
                         : static_cast<long>(::write(mFd, mBuffer.data() + done, mBuffer.size() - done));
        if (n < 0 && errno == EINTR && !mWriter) continue;
        if (n <= 0) {
            mFailed = true;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    mBuffer.clear();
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
    mBuffer.clear();
    if (!mPath.empty()) std::remove(mPath.c_str());
    mPath.clear();
}
