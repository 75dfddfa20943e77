#pragma once

#include "platform/ui/kit/UIView.h"

#include <memory>

namespace pf {
class AVPlayerLayer;
}

// A plain view whose layer shows a player: the full-screen movie view's picture.
class ZRInternalPlayerView : public pf::UIView {
public:
    pf::AVPlayerLayer& playerLayer() const;
    const char* className() const override { return "ZRInternalPlayerView"; }

protected:
    std::shared_ptr<pf::CALayer> makeLayer() const override;
};
