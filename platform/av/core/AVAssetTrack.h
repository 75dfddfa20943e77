#pragma once
#include <memory>
#include <string>

#include "platform/av/core/MediaBackend.h"

namespace pf {

class AVAsset;

// One track of an asset: what its header says (nothing is decoded).
class AVAssetTrack {
public:
    AVAssetTrack(std::string path, MediaTrackInfo info, std::weak_ptr<const AVAsset> asset);
    virtual ~AVAssetTrack() = default;

    int32_t trackID() const { return mInfo.trackID; }
    // AVMediaTypeVideo or AVMediaTypeAudio.
    std::string mediaType() const;
    CMTimeRange timeRange() const { return mInfo.timeRange; }
    CGSize naturalSize() const;
    float nominalFrameRate() const { return static_cast<float>(mInfo.nominalFrameRate); }
    CGAffineTransform preferredTransform() const { return mInfo.preferredTransform; }
    // One frame at the nominal rate (invalid without one).
    CMTime minFrameDuration() const;
    float estimatedDataRate() const { return static_cast<float>(mInfo.estimatedDataRate); }
    bool isPlayable() const { return true; }
    std::shared_ptr<const AVAsset> asset() const { return mAsset.lock(); }

    // The file the track is stored in, and what the backend read of it.
    const std::string& path() const { return mPath; }
    const MediaTrackInfo& info() const { return mInfo; }

protected:
    std::string mPath;
    MediaTrackInfo mInfo;
    std::weak_ptr<const AVAsset> mAsset;
};

} // namespace pf
