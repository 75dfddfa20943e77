#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "platform/av/core/CMTime.h"

// Opening input files for the FFmpeg backend (only local files of the media formats the app reads).
struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct AVStream;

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

} // namespace pf
