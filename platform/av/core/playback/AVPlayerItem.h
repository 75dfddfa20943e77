#pragma once
#include <memory>

#include "platform/av/core/AVAsset.h"
#include "platform/av/core/AVAudioMix.h"
#include "platform/foundation/Object.h"

namespace pf {

class Error;
class URL;

inline constexpr const char* AVPlayerItemDidPlayToEndTimeNotification = "AVPlayerItemDidPlayToEndTimeNotification";

enum AVPlayerItemStatus {
    AVPlayerItemStatusUnknown = 0,
    AVPlayerItemStatusReadyToPlay = 1,
    AVPlayerItemStatusFailed = 2
};

// A movie to play: opened at once, so it is ready (or failed: a missing, corrupt or non-media file) when made.
class AVPlayerItem : public Object {
public:
    static std::shared_ptr<AVPlayerItem> playerItemWithURL(const std::shared_ptr<URL>& url);
    static std::shared_ptr<AVPlayerItem> playerItemWithAsset(std::shared_ptr<AVAsset> asset);

    const std::shared_ptr<AVAsset>& asset() const { return mAsset; }
    AVPlayerItemStatus status() const { return mStatus; }
    const std::shared_ptr<Error>& error() const { return mError; }
    CMTime duration() const;
    // The volumes of the item's audio tracks; recorded with the item (the null audio sink plays nothing).
    void setAudioMix(std::shared_ptr<const AVAudioMix> audioMix) { mAudioMix = std::move(audioMix); }
    const std::shared_ptr<const AVAudioMix>& audioMix() const { return mAudioMix; }

    const char* className() const override { return "AVPlayerItem"; }

private:
    AVPlayerItem() = default;
    std::shared_ptr<AVAsset> mAsset;
    AVPlayerItemStatus mStatus = AVPlayerItemStatusUnknown;
    std::shared_ptr<Error> mError;
    std::shared_ptr<const AVAudioMix> mAudioMix;
};

} // namespace pf
