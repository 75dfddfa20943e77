/*
 * Gives two byte sources the same open, read and close: one reads a file through a descriptor it
 * owns, the other a string held in memory. Reads return the number of bytes, 0 at the end and -1
 * on failure, and move the status along.
 */
#include "platform/net/InputStream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace pf {

std::shared_ptr<FileInputStream> FileInputStream::create(const std::string& path) {
    auto s = std::make_shared<FileInputStream>();
    s->mPath = path;
    return s;
}

FileInputStream::~FileInputStream() {
    close();
}

bool FileInputStream::open() {
    // Opening an open stream changes nothing, so its position is kept.
    if (mFd) return true;
    mFd.reset(::open(mPath.c_str(), O_RDONLY | O_CLOEXEC));
    if (!mFd) {
        mErrno = errno;
        mStatus = Status::Error;
        return false;
    }
    mStatus = Status::Open;
    return true;
}

void FileInputStream::close() {
    mFd.reset();
    // An error outlasts closing, so it can still be seen afterwards.
    if (mStatus != Status::Error) mStatus = Status::Closed;
}

long FileInputStream::read(uint8_t* buffer, size_t length) {
    if (!mFd) {
        // A first read opens the file itself; after a close or an error it returns -1.
        if (mStatus == Status::NotOpen && open()) return read(buffer, length);
        return -1;
    }
    for (;;) {
        ssize_t n = ::read(mFd.get(), buffer, length);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            mErrno = errno;
            mStatus = Status::Error;
            return -1;
        }
        if (n == 0) mStatus = Status::AtEnd;
        return static_cast<long>(n);
    }
}

std::shared_ptr<DataInputStream> DataInputStream::create(std::shared_ptr<const std::string> bytes) {
    auto s = std::make_shared<DataInputStream>();
    // Null bytes become an empty string, so `read` can use `mBytes` unchecked.
    s->mBytes = bytes ? std::move(bytes) : std::make_shared<const std::string>();
    return s;
}

bool DataInputStream::open() {
    mStatus = Status::Open;
    return true;
}

void DataInputStream::close() {
    mStatus = Status::Closed;
}

long DataInputStream::read(uint8_t* buffer, size_t length) {
    if (mStatus == Status::Closed) return -1;
    // With 10 bytes held and 8 read, a request for 4 gives 2, and the next gives 0.
    size_t n = std::min(length, mBytes->size() - mOffset);
    if (n) std::memcpy(buffer, mBytes->data() + mOffset, n);
    mOffset += n;
    if (n == 0) mStatus = Status::AtEnd;
    return static_cast<long>(n);
}

} // namespace pf
