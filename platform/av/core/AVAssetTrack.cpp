/*
 * Answers questions about a track from the header values given at construction, without opening
 * the file.
 */
#include "platform/av/core/AVAssetTrack.h"

#include <cmath>

#include "platform/av/core/AVMediaFormat.h"

namespace pf {

AVAssetTrack::AVAssetTrack(std::string path, MediaTrackInfo info, std::weak_ptr<const AVAsset> asset)
    : mPath(std::move(path)), mInfo(std::move(info)), mAsset(std::move(asset)) {}

std::string AVAssetTrack::mediaType() const {
    // Whatever is not video is reported as audio.
    return mInfo.mediaType == kCMMediaType_Video ? AVMediaTypeVideo : AVMediaTypeAudio;
}

CGSize AVAssetTrack::naturalSize() const {
    return CGSize{static_cast<CGFloat>(mInfo.width), static_cast<CGFloat>(mInfo.height)};
}

CMTime AVAssetTrack::minFrameDuration() const {
    if (mInfo.nominalFrameRate <= 0) {
        return kCMTimeInvalid;
    }
    // Common rates are exact: 30 → 1/30, 29.97 → 1001/30000.
    double rate = mInfo.nominalFrameRate;
    if (std::fabs(rate - std::round(rate)) < 1e-6) {
        return CMTimeMake(1, static_cast<CMTimeScale>(std::lround(rate)));
    }
    // For 23.976 the product is 23999.976, rounded to 24000, so a frame lasts 1001/24000 s. The
    // tolerance above keeps 25.0000001 at 1/25.
    return CMTimeMake(1001, static_cast<CMTimeScale>(std::lround(rate * 1001)));
}

} // namespace pf
