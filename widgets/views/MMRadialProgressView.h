#pragma once

#include <memory>
#include <optional>

#include "platform/ui/base/UIFont.h"
#include "platform/ui/kit/UIView.h"

namespace pf {
class UILabel;
}
class MMRadialProgressLayer;

// A translucent dark disc with a ring in which an accent-coloured segment grows clockwise from 12 o'clock as the
// progress rises, and the percentage written in the middle. Its layer is an MMRadialProgressLayer, which keeps the
// progress and draws it.
class MMRadialProgressView : public pf::UIView {
public:
    bool initWithFrame(pf::CGRect frame) override;
    void layoutSubviews() override;

    // The label shows "%d%%" of trunc(0.5 + progress x 100) (so 0.456 shows 46%, and a value above 1 more than
    // 100%); a value that is no number counts as 0. Then the layer takes the progress and redraws.
    void setProgress(float progress);
    float progress() const;
    void setTintColor(const pf::UIColor& color);
    // The percentage's font; none leaves it as it is.
    void setFont(std::optional<pf::UIFont> font);

    MMRadialProgressLayer* radialLayer() const;
    const std::shared_ptr<pf::UILabel>& progressLabel() const { return _progressLabel; }

    const char* className() const override { return "MMRadialProgressView"; }

protected:
    std::shared_ptr<pf::CALayer> makeLayer() const override;

private:
    std::shared_ptr<pf::UILabel> _progressLabel;
};
