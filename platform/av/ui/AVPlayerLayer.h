#pragma once
#include <memory>
#include <mutex>
#include <string>

#include "platform/av/core/CMTime.h"
#include "platform/ui/kit/CALayer.h"

namespace pf {

class AVAssetImageGenerator;
class AVPlayer;
class AVPlayerItem;

// How a video picture fills its layer's bounds.
inline constexpr const char* AVLayerVideoGravityResizeAspect = "AVLayerVideoGravityResizeAspect";
inline constexpr const char* AVLayerVideoGravityResizeAspectFill = "AVLayerVideoGravityResizeAspectFill";
inline constexpr const char* AVLayerVideoGravityResize = "AVLayerVideoGravityResize";

// The contents gravity a video gravity stands for (aspect fit for an unknown one).
const char* contentsGravityForVideoGravity(const std::string& videoGravity);

// The layer that shows a player: its contents are the frame of the player's current item at the player's current
// time, upright (turned by the track's preferred transform), placed by the video gravity. Nothing before the item is
// ready or without a video track; at the end, the last frame.
class AVPlayerLayer : public CALayer {
public:
    static std::shared_ptr<AVPlayerLayer> layer();
    static std::shared_ptr<AVPlayerLayer> playerLayerWithPlayer(std::shared_ptr<AVPlayer> player);

    std::shared_ptr<AVPlayer> player() const;
    void setPlayer(std::shared_ptr<AVPlayer> player);
    const std::string& videoGravity() const { return mVideoGravity; }
    void setVideoGravity(const std::string& gravity);
    // Whether a frame can be shown: the current item is ready and has video.
    bool isReadyForDisplay() const;

    std::shared_ptr<const UIImage> contents() const override;
    const char* className() const override { return "AVPlayerLayer"; }

protected:
    AVPlayerLayer();

private:
    mutable std::mutex mMutex;
    std::shared_ptr<AVPlayer> mPlayer;
    std::string mVideoGravity = AVLayerVideoGravityResizeAspect;
    // The frames of the item last shown, decoded in order, and the picture last given.
    mutable std::shared_ptr<AVPlayerItem> mShownItem;
    mutable std::shared_ptr<AVAssetImageGenerator> mGenerator;
    mutable CMTime mShownTime = kCMTimeInvalid;
    mutable std::shared_ptr<const UIImage> mShown;
};

} // namespace pf
