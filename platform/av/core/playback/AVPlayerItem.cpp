/*
 * Wraps an asset for AVPlayer and settles once, in the factory, whether it can be played; the
 * status then decides whether a real duration is given.
 */
#include "platform/av/core/playback/AVPlayerItem.h"

#include "platform/av/core/AVMediaFormat.h"
#include "platform/foundation/Error.h"

namespace pf {

std::shared_ptr<AVPlayerItem> AVPlayerItem::playerItemWithURL(const std::shared_ptr<URL>& url) {
    return playerItemWithAsset(AVURLAsset::URLAssetWithURL(url));
}

std::shared_ptr<AVPlayerItem> AVPlayerItem::playerItemWithAsset(std::shared_ptr<AVAsset> asset) {
    auto item = std::shared_ptr<AVPlayerItem>(new AVPlayerItem());
    item->mAsset = std::move(asset);
    if (item->mAsset && item->mAsset->isPlayable()) {
        item->mStatus = AVPlayerItemStatusReadyToPlay;
    } else {
        item->mStatus = AVPlayerItemStatusFailed;
        item->mError =
            Error::createWithDescription(AVFoundationErrorDomain, AVErrorFileFormatNotRecognized, "Cannot Open");
    }
    return item;
}

CMTime AVPlayerItem::duration() const {
    // Ready implies a non-null asset, so it is dereferenced only then; a failed item, which may
    // have none, answers an indefinite time.
    return mStatus == AVPlayerItemStatusReadyToPlay ? mAsset->duration() : kCMTimeIndefinite;
}

} // namespace pf
