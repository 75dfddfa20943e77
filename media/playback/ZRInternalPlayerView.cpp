/*
 * Backs the view with an AVPlayerLayer, the type playerLayer() relies on for its unchecked cast.
 */
#include "media/playback/ZRInternalPlayerView.h"

#include "platform/av/ui/AVPlayerLayer.h"

std::shared_ptr<pf::CALayer> ZRInternalPlayerView::makeLayer() const {
    return pf::AVPlayerLayer::layer();
}

pf::AVPlayerLayer& ZRInternalPlayerView::playerLayer() const {
    return static_cast<pf::AVPlayerLayer&>(*layer());
}
