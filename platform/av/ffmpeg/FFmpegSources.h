#pragma once
#include <memory>
#include <string>

#include "platform/av/core/MediaBackend.h"

namespace pf {

std::unique_ptr<VideoFrameSource> openFFmpegVideo(const std::string& path, int32_t trackID, CMTimeRange range);
std::unique_ptr<AudioSampleSource> openFFmpegAudio(const std::string& path, int32_t trackID, CMTimeRange range,
                                                   int sampleRate, int channels);
// The audio of a track, while the same file's video packets in the range go into the muxer as they are read.
std::unique_ptr<AudioSampleSource> openFFmpegAudioCopyingVideo(const std::string& path, int32_t audioTrackID,
                                                               int32_t videoTrackID, CMTimeRange range, int sampleRate,
                                                               int channels, MediaMuxer& muxer,
                                                               CMTime destinationStart);

} // namespace pf
