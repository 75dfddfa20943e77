#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/av/core/CMTime.h"
#include "platform/av/core/CVPixelBuffer.h"
#include "platform/av/core/MediaBackend.h"

// Opening input files for the FFmpeg backend (only local files of the media formats the app reads), and the decoded
// pictures its sources and muxers share.
struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct AVStream;
struct SwsContext;

namespace pf {

struct FormatContextCloser {
    void operator()(AVFormatContext* context) const;
};
using FormatContextPtr = std::unique_ptr<AVFormatContext, FormatContextCloser>;

// Owners of the other FFmpeg objects the backend holds.
struct CodecCloser {
    void operator()(AVCodecContext* context) const;
};
struct FrameCloser {
    void operator()(AVFrame* frame) const;
};
struct PacketCloser {
    void operator()(AVPacket* packet) const;
};

// Opens and reads the header; fills stream parameters from decoding only when the header lacks them.
FormatContextPtr openMediaInput(const std::string& path, std::string* error);
// The stream of a track id (1-based stream index + 1), or null.
AVStream* streamForTrack(AVFormatContext* context, int32_t trackID);
// A stream timestamp as an exact media time.
CMTime timeFromStream(int64_t ts, const AVStream* stream);
// A media time in a stream's time base, rounded.
int64_t streamTimeFrom(CMTime time, const AVStream* stream);
// The stream's span on the movie time line: [start, start + duration).
CMTime streamStart(const AVStream* stream);
CMTime streamEnd(const AVStream* stream);

// A decoded picture: a reference to the decoder's frame.
class FFmpegDecodedFrame : public DecodedVideoFrame {
public:
    std::unique_ptr<AVFrame, FrameCloser> frame;
};

// Converts decoded pictures into BGRA pictures of their size, with the colours each frame is tagged with (untagged:
// BT.601, limited range).
class BGRAConverter {
public:
    BGRAConverter() = default;
    BGRAConverter(const BGRAConverter&) = delete;
    BGRAConverter& operator=(const BGRAConverter&) = delete;
    ~BGRAConverter();
    // `out` has the frame's size.
    bool convert(const AVFrame* frame, CVPixelBuffer& out);

private:
    SwsContext* mSws = nullptr;
    int mSpace = -1;
    int mFullRange = -1;
    // Rows for pictures whose width is no whole number of swscale's 16-pixel blocks: converted here, then copied.
    std::vector<uint8_t> mRows;
};

// Whether a decoded picture is 8-bit 4:2:0 in the encoder's colours (BT.601, limited range), so its planes can be
// drawn straight into the encoder's.
bool hasEncoderColours(const AVFrame* frame);

} // namespace pf
