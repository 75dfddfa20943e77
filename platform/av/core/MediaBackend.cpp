/*
 * Holds the process-wide backend and the fallback ways of joining clips, which are built from
 * separate muxer and openAudio calls. The mutex guards only the shared pointer: callers of
 * shared() get their own reference, so a backend they hold outlives its replacement by setShared.
 */
#include "platform/av/core/MediaBackend.h"

#include <mutex>

namespace pf {
namespace {

std::mutex gMutex;
// Never destroyed: threads that live for the whole program may still reach it while exit runs.
std::shared_ptr<MediaBackend>& gBackend = *new std::shared_ptr<MediaBackend>;

} // namespace

// One unsuitable video or audio track rejects the whole file, and other track types are ignored. A
// video track is required, so a file with only aac sound gives false.
bool MediaBackend::isCompatible(const MediaFileInfo& info) const {
    bool hasVideo = false;
    for (const auto& track : info.tracks) {
        if (track.mediaType == kCMMediaType_Video) {
            if (track.codecName != "h264") {
                return false;
            }
            hasVideo = true;
        } else if (track.mediaType == kCMMediaType_Audio && track.codecName != "aac") {
            return false;
        }
    }
    return hasVideo;
}

std::unique_ptr<AudioSampleSource> MediaBackend::openAudioCopyingVideo(const std::string& path, int32_t audioTrackID,
                                                                       int32_t videoTrackID, CMTimeRange range,
                                                                       int sampleRate, int channels, MediaMuxer& muxer,
                                                                       CMTime destinationStart) {
    // The video is copied in full before the audio opens, so it is complete before the first read.
    // If openAudio then fails, the copied packets remain in the muxer.
    if (!muxer.copyVideoPackets(path, videoTrackID, range, destinationStart)) {
        return nullptr;
    }
    return openAudio(path, audioTrackID, range, sampleRate, channels);
}

bool MediaBackend::copyClip(const std::string& path, int32_t videoTrackID, CMTimeRange videoRange,
                            int32_t audioTrackID, CMTimeRange audioRange, CMTimeRange destination, MediaMuxer& muxer) {
    // Audio is not attempted once the video copy has failed.
    return muxer.copyVideoPackets(path, videoTrackID, videoRange, destination.start) &&
           muxer.copyAudioPackets(path, audioTrackID, audioRange, destination);
}

std::shared_ptr<MediaBackend> MediaBackend::shared() {
    std::lock_guard<std::mutex> lock(gMutex);
    return gBackend;
}

void MediaBackend::setShared(std::shared_ptr<MediaBackend> backend) {
    std::lock_guard<std::mutex> lock(gMutex);
    gBackend = std::move(backend);
}

} // namespace pf
