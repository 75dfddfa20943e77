#pragma once
#include <atomic>
#include <memory>
#include <vector>

#include "platform/av/core/AVComposition.h"

// Reading tracks along their time line, whether they are file tracks or composition tracks: the exporter, the
// image generator and the player share this.
namespace pf {

// The segments of a track (a file track is one segment, placed where it lies).
std::vector<AVCompositionTrackSegment> segmentsOfTrack(const std::shared_ptr<AVAssetTrack>& track);

// Decoded frames of a video track by time line position, decoding forward and reopening a source only at a seek
// backwards or a new segment.
class VideoTrackCursor {
public:
    // With `decoded`, frames are kept as decoded (decodedFrameAt; the backend must draw decoded frames), else as
    // BGRA pictures (frameAt).
    explicit VideoTrackCursor(std::shared_ptr<AVAssetTrack> track, std::shared_ptr<MediaBackend> backend,
                              bool decoded = false);
    // The frame showing at time t on the track's time line (and its time there), or null where the track shows
    // nothing: before its first frame, in an empty span, at or past its end.
    CVPixelBufferRef frameAt(CMTime t, CMTime* frameTime = nullptr);
    std::shared_ptr<DecodedVideoFrame> decodedFrameAt(CMTime t, CMTime* frameTime = nullptr);
    bool failed() const { return mFailed; }

private:
    struct Frame {
        CVPixelBufferRef picture;
        std::shared_ptr<DecodedVideoFrame> decoded;
        explicit operator bool() const { return picture || decoded; }
        void reset() {
            picture.reset();
            decoded.reset();
        }
    };

    bool open(size_t segment, CMTime sourceTime);
    bool readNext();
    const Frame* seek(CMTime t, CMTime* frameTime);

    std::shared_ptr<AVAssetTrack> mTrack;
    std::shared_ptr<MediaBackend> mBackend;
    bool mDecoded = false;
    std::vector<AVCompositionTrackSegment> mSegments;
    size_t mSegment = SIZE_MAX;
    std::unique_ptr<VideoFrameSource> mSource;
    Frame mCurrent;
    CMTime mCurrentPts = kCMTimeInvalid;
    Frame mNext;
    CMTime mNextPts = kCMTimeInvalid;
    bool mFailed = false;
};

// Decodes every audio track's segments within [start, start + duration) onto one buffer of `channels` interleaved
// floats at `rate`, each track scaled by its volume, summed and clipped. False when a source cannot be opened.
class AVAudioMix;
bool renderAudioTimeline(const std::vector<std::shared_ptr<AVAssetTrack>>& tracks, const AVAudioMix* mix, CMTime start,
                         CMTime duration, int rate, int channels, MediaBackend& backend, std::vector<float>& out,
                         const std::atomic<bool>* cancel = nullptr);

} // namespace pf
