#pragma once

#include "platform/foundation/UniqueFd.h"
#include "platform/net/InputStream.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace pf {

// Reads a sequence of pieces, each bytes in memory or a whole file, as one stream. Files are opened when their
// turn comes and read for the length they had when the piece was made: a file that has since become shorter is
// an error (EIO), and one that has grown gives only its first bytes, so the stream's length stays as announced.
class SegmentedInputStream : public InputStream {
public:
    struct Segment {
        std::shared_ptr<const std::string> bytes; // set for a memory piece
        std::string path;                         // set for a file piece
        uint64_t length = 0;
    };

    static std::shared_ptr<SegmentedInputStream> create(std::vector<Segment> segments);
    ~SegmentedInputStream() override;

    bool open() override;
    void close() override;
    long read(uint8_t* buffer, size_t length) override;
    Status status() const override { return mStatus; }
    int errorNumber() const override { return mErrno; }
    uint64_t length() const;

private:
    std::vector<Segment> mSegments;
    size_t mIndex = 0;
    uint64_t mOffset = 0; // within the current segment
    UniqueFd mFd;
    int mErrno = 0;
    Status mStatus = Status::NotOpen;
};

} // namespace pf
