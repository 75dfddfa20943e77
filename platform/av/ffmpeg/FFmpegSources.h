#pragma once
#include <memory>
#include <string>

#include "platform/av/core/MediaBackend.h"

namespace pf {

std::unique_ptr<VideoFrameSource> openFFmpegVideo(const std::string& path, int32_t trackID, CMTimeRange range);
std::unique_ptr<AudioSampleSource> openFFmpegAudio(const std::string& path, int32_t trackID, CMTimeRange range,
                                                   int sampleRate, int channels);

} // namespace pf
