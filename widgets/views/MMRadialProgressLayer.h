#pragma once

#include <memory>
#include <string>

#include "platform/ui/kit/CALayer.h"

// The drawn side of MMRadialProgressView: a disc in the tint colour with a ring in which an accent-coloured pie
// segment grows clockwise from 12 o'clock with the progress. The progress is kept under the key "progress" in the
// layer's own values, and a change of it (or of the tint) redraws the layer.
class MMRadialProgressLayer : public pf::CALayer {
public:
    static std::shared_ptr<MMRadialProgressLayer> layer();

    // 0 to 1; 0 until set.
    float progress() const;
    void setProgress(float progress);
    const pf::UIColor& tintColor() const { return mTintColor; }
    void setTintColor(const pf::UIColor& color);

    bool needsDisplayForKey(const std::string& key) const override;
    void drawInContext(const pf::CGContextRef& context) override;

    const char* className() const override { return "MMRadialProgressLayer"; }

protected:
    MMRadialProgressLayer() = default;

private:
    pf::UIColor mTintColor = pf::UIColor::blackColor();
};
