/*
 * Serves a list of memory and file pieces as one byte stream, with a cursor made of a piece index
 * and an offset into that piece. Each read delivers from a single piece and moves the cursor,
 * opening a file piece on first use. A read also opens a stream nobody opened, while errors and
 * closing end delivery for good.
 */
#include "platform/net/SegmentedInputStream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace pf {

std::shared_ptr<SegmentedInputStream> SegmentedInputStream::create(std::vector<Segment> segments) {
    auto s = std::make_shared<SegmentedInputStream>();
    s->mSegments = std::move(segments);
    return s;
}

SegmentedInputStream::~SegmentedInputStream() {
    close();
}

uint64_t SegmentedInputStream::length() const {
    uint64_t n = 0;
    for (auto& s : mSegments)
        n += s.length;
    return n;
}

bool SegmentedInputStream::open() {
    if (mStatus == Status::NotOpen) mStatus = Status::Open;
    return mStatus == Status::Open;
}

void SegmentedInputStream::close() {
    mFd.reset();
    // An error status outlives closing, so the failure can still be told from an ordinary close.
    if (mStatus != Status::Error) mStatus = Status::Closed;
}

long SegmentedInputStream::read(uint8_t* buffer, size_t length) {
    if (mStatus == Status::NotOpen) open();
    if (mStatus == Status::Error || mStatus == Status::Closed) return -1;
    while (mIndex < mSegments.size()) {
        const Segment& seg = mSegments[mIndex];
        uint64_t left = seg.length - mOffset;
        // Zero-length pieces are skipped here too, since returning 0 would signal the end of the
        // stream.
        if (left == 0) {
            mFd.reset();
            ++mIndex;
            mOffset = 0;
            continue;
        }
        // Pieces of 5 and 3 memory bytes read with length 4 give 4, 1, 3, then 0.
        size_t want = static_cast<size_t>(std::min<uint64_t>(left, length));
        if (seg.bytes) {
            std::memcpy(buffer, seg.bytes->data() + mOffset, want);
            mOffset += want;
            return static_cast<long>(want);
        }
        if (!mFd) {
            mFd.reset(::open(seg.path.c_str(), O_RDONLY | O_CLOEXEC));
            if (!mFd) {
                mErrno = errno;
                mStatus = Status::Error;
                return -1;
            }
        }
        ssize_t n;
        do {
            n = ::read(mFd.get(), buffer, want);
        } while (n < 0 && errno == EINTR);
        if (n <= 0) {
            mErrno = n < 0 ? errno : EIO; // shorter than when it was measured
            mStatus = Status::Error;
            return -1;
        }
        mOffset += static_cast<uint64_t>(n);
        return static_cast<long>(n);
    }
    mStatus = Status::AtEnd;
    return 0;
}

} // namespace pf
