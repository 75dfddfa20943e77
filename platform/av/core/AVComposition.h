#pragma once
#include <memory>
#include <mutex>
#include <vector>

#include "platform/av/core/AVAsset.h"

namespace pf {

class Error;

// A span of a composition track: a source track's range placed at a target range (or an empty span).
struct AVCompositionTrackSegment {
    std::shared_ptr<AVAssetTrack> sourceTrack; // null for an empty span
    CMTimeRange source = kCMTimeRangeInvalid;
    CMTimeRange target = kCMTimeRangeInvalid;
    bool isEmpty() const { return !sourceTrack; }
};

// A track of a composition: segments of source tracks laid end to end.
class AVMutableCompositionTrack : public AVAssetTrack {
public:
    AVMutableCompositionTrack(int32_t trackID, CMMediaType type, std::weak_ptr<const AVAsset> composition);

    // Inserts a source range at a time, moving later segments back. The range is clipped to the source track; an
    // empty, invalid or wholly outside range fails (with an error).
    bool insertTimeRange(CMTimeRange timeRange, const std::shared_ptr<AVAssetTrack>& ofTrack, CMTime atTime,
                         std::shared_ptr<Error>* error = nullptr);
    void insertEmptyTimeRange(CMTimeRange timeRange);
    void setPreferredTransform(const CGAffineTransform& transform) { mInfo.preferredTransform = transform; }
    std::vector<AVCompositionTrackSegment> segments() const;

private:
    void shift(CMTime from, CMTime by);
    void update();
    // The track's time range: from zero to the latest end of its segments.
    void updateTimeRange();
    mutable std::mutex mMutex;
    std::vector<AVCompositionTrackSegment> mSegments;
};

// An asset made of ranges of other assets.
class AVMutableComposition : public AVAsset {
public:
    static std::shared_ptr<AVMutableComposition> composition();

    CMTime duration() const override;
    std::vector<std::shared_ptr<AVAssetTrack>> tracks() const override;
    // kCMPersistentTrackID_Invalid (0) picks the next free id.
    std::shared_ptr<AVMutableCompositionTrack> addMutableTrackWithMediaType(const std::string& mediaType,
                                                                            int32_t preferredTrackID = 0);
    void removeTrack(const std::shared_ptr<AVAssetTrack>& track);
    // Every track of the asset, each into a composition track of its media type.
    bool insertTimeRange(CMTimeRange timeRange, const std::shared_ptr<AVAsset>& ofAsset, CMTime atTime,
                         std::shared_ptr<Error>* error = nullptr);
    std::vector<std::shared_ptr<AVMutableCompositionTrack>> compositionTracks() const;
    CGSize naturalSize() const { return mNaturalSize; }
    void setNaturalSize(CGSize size) { mNaturalSize = size; }

private:
    AVMutableComposition() = default;
    mutable std::mutex mMutex;
    std::vector<std::shared_ptr<AVMutableCompositionTrack>> mTracks;
    CGSize mNaturalSize;
};

inline constexpr int32_t kCMPersistentTrackID_Invalid = 0;

} // namespace pf
