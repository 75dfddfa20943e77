#pragma once
#include <memory>

#include "platform/av/core/AVAsset.h"
#include "platform/av/core/MediaTimeline.h"
#include "platform/ui/graphics/CGImage.h"

namespace pf {

class Error;

// Pictures of an asset's first video track at given times, decoded on the caller's thread. Exact: the frame
// showing at the time asked for (none at or past the end); optionally turned by the track's preferred transform;
// scaled down to fit maximumSize with its aspect kept.
class AVAssetImageGenerator {
public:
    static std::shared_ptr<AVAssetImageGenerator> assetImageGeneratorWithAsset(std::shared_ptr<AVAsset> asset);

    bool appliesPreferredTrackTransform() const { return mAppliesTransform; }
    void setAppliesPreferredTrackTransform(bool value) { mAppliesTransform = value; }
    CGSize maximumSize() const { return mMaximumSize; }
    // Zero in a dimension: no limit there.
    void setMaximumSize(CGSize size) { mMaximumSize = size; }
    // Stored: frames are always exact.
    void setRequestedTimeToleranceBefore(CMTime t) { mToleranceBefore = t; }
    void setRequestedTimeToleranceAfter(CMTime t) { mToleranceAfter = t; }

    // The picture, or null with an error.
    CGImageRef copyCGImageAtTime(CMTime requestedTime, CMTime* actualTime, std::shared_ptr<Error>* error);
    // The same as a BGRA pixel buffer.
    CVPixelBufferRef copyPixelBufferAtTime(CMTime requestedTime, CMTime* actualTime, std::shared_ptr<Error>* error);

private:
    AVAssetImageGenerator() = default;
    std::shared_ptr<AVAsset> mAsset;
    std::unique_ptr<VideoTrackCursor> mCursor;
    std::shared_ptr<AVAssetTrack> mTrack;
    bool mAppliesTransform = false;
    CGSize mMaximumSize;
    CMTime mToleranceBefore = kCMTimeZero;
    CMTime mToleranceAfter = kCMTimeZero;
};

} // namespace pf
