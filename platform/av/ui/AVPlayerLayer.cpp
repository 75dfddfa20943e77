/*
 * Shows the current frame of a player by pulling it when contents() is called. The player's time
 * is clamped into the movie, then an image generator kept for the current item decodes the
 * picture, which is reused until the time or the item changes. The mutex guards the player pointer
 * and what is kept between calls.
 */
#include "platform/av/ui/AVPlayerLayer.h"

#include "platform/av/core/AVAssetImageGenerator.h"
#include "platform/av/core/AVMediaFormat.h"
#include "platform/av/core/playback/AVPlayer.h"
#include "platform/ui/graphics/UIImage.h"

namespace pf {

const char* contentsGravityForVideoGravity(const std::string& videoGravity) {
    if (videoGravity == AVLayerVideoGravityResizeAspectFill) {
        return kCAGravityResizeAspectFill;
    }
    if (videoGravity == AVLayerVideoGravityResize) {
        return kCAGravityResize;
    }
    return kCAGravityResizeAspect;
}

AVPlayerLayer::AVPlayerLayer() {
    setContentsGravity(contentsGravityForVideoGravity(mVideoGravity));
}

std::shared_ptr<AVPlayerLayer> AVPlayerLayer::layer() {
    return std::shared_ptr<AVPlayerLayer>(new AVPlayerLayer());
}

std::shared_ptr<AVPlayerLayer> AVPlayerLayer::playerLayerWithPlayer(std::shared_ptr<AVPlayer> player) {
    auto layer = AVPlayerLayer::layer();
    layer->setPlayer(std::move(player));
    return layer;
}

std::shared_ptr<AVPlayer> AVPlayerLayer::player() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mPlayer;
}

void AVPlayerLayer::setPlayer(std::shared_ptr<AVPlayer> player) {
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // The kept picture needs no reset here: contents() compares items, so a new player with
        // another item replaces it on the next call.
        mPlayer = std::move(player);
    }
    setNeedsDisplay();
}

void AVPlayerLayer::setVideoGravity(const std::string& gravity) {
    mVideoGravity = gravity;
    setContentsGravity(contentsGravityForVideoGravity(gravity));
    setNeedsDisplay();
}

bool AVPlayerLayer::isReadyForDisplay() const {
    auto p = player();
    auto item = p ? p->currentItem() : nullptr;
    return item && item->status() == AVPlayerItemStatusReadyToPlay && item->asset() &&
           !item->asset()->tracksWithMediaType(AVMediaTypeVideo).empty();
}

std::shared_ptr<const UIImage> AVPlayerLayer::contents() const {
    auto p = player();
    // Both player() and isReadyForDisplay() lock the mutex, so they have to run before the lock is
    // taken below.
    if (!p || !isReadyForDisplay()) {
        return CALayer::contents();
    }
    auto item = p->currentItem();
    CMTime duration = item->asset()->duration();
    CMTime time = p->currentTime();
    // At the end the last frame stays.
    CMTime last = CMTimeSubtract(duration, CMTimeMake(1, 90000));
    // A 2 s movie has its last showable time at 179999/90000 s; a player standing at 2 s is moved
    // back to it, as no frame begins at the end itself.
    if (CMTimeCompare(time, last) > 0) {
        time = last;
    }
    // Must follow the upper limit: with a duration of zero that limit is -1/90000 s, and this step
    // brings the time back to zero.
    if (CMTimeCompare(time, kCMTimeZero) < 0) {
        time = kCMTimeZero;
    }
    std::lock_guard<std::mutex> lock(mMutex);
    // A generator belongs to one asset, so a new item gets its own. The invalid time forces a
    // decode below even if both items stand at the same time.
    if (item != mShownItem) {
        mShownItem = item;
        mGenerator = AVAssetImageGenerator::assetImageGeneratorWithAsset(item->asset());
        mGenerator->setAppliesPreferredTrackTransform(true);
        mShownTime = kCMTimeInvalid;
        mShown = nullptr;
    }
    if (!CMTIME_IS_VALID(mShownTime) || CMTimeCompare(time, mShownTime) != 0) {
        auto picture = mGenerator->copyCGImageAtTime(time, nullptr, nullptr);
        // A failed decode is remembered like a picture: the time is stored too, so the same time
        // isn't tried again, and the base layer's contents are returned until the time or the item
        // changes.
        mShown = picture ? UIImage::imageWithCGImage(picture) : nullptr;
        mShownTime = time;
    }
    return mShown ? mShown : CALayer::contents();
}

} // namespace pf
