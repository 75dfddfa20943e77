#pragma once
#include <memory>

#include "platform/av/core/MediaBackend.h"

namespace pf {

// The FFmpeg implementation of the media backend (libavformat, libavcodec with libx264 and the native AAC encoder,
// libswscale, libswresample).
class FFmpegBackend : public MediaBackend {
public:
    bool probe(const std::string& path, MediaFileInfo& info, std::string* error) override;
    std::unique_ptr<VideoFrameSource> openVideo(const std::string& path, int32_t trackID, CMTimeRange range) override;
    std::unique_ptr<AudioSampleSource> openAudio(const std::string& path, int32_t trackID, CMTimeRange range,
                                                 int sampleRate, int channels) override;
    std::unique_ptr<AudioSampleSource> openAudioCopyingVideo(const std::string& path, int32_t audioTrackID,
                                                             int32_t videoTrackID, CMTimeRange range, int sampleRate,
                                                             int channels, MediaMuxer& muxer,
                                                             CMTime destinationStart) override;
    bool copyClip(const std::string& path, int32_t videoTrackID, CMTimeRange videoRange, int32_t audioTrackID,
                  CMTimeRange audioRange, CMTimeRange destination, MediaMuxer& muxer) override;
    bool readPackets(const std::string& path, int32_t trackID, std::vector<MediaPacket>& packets) override;
    bool isKeyFrameAt(const std::string& path, int32_t trackID, CMTime time) override;
    std::unique_ptr<MediaMuxer> createMuxer(const std::string& path, const std::string& fileType,
                                            std::string* error) override;
    bool drawsDecodedFrames() const override { return true; }
};

// Installs the FFmpeg backend as the shared one (main() of the app and of media binaries).
void registerFFmpegBackend();

} // namespace pf
