#include "platform/av/core/AVAssetTrack.h"

#include "platform/av/core/AVMediaFormat.h"

namespace pf {

AVAssetTrack::AVAssetTrack(std::string path, MediaTrackInfo info, std::weak_ptr<const AVAsset> asset)
    : mPath(std::move(path)), mInfo(std::move(info)), mAsset(std::move(asset)) {}

std::string AVAssetTrack::mediaType() const {
    return mInfo.mediaType == kCMMediaType_Video ? AVMediaTypeVideo : AVMediaTypeAudio;
}

MediaSize AVAssetTrack::naturalSize() const {
    return MediaSize{static_cast<double>(mInfo.width), static_cast<double>(mInfo.height)};
}

} // namespace pf
