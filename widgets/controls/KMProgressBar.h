#pragma once

#include <memory>

#include "platform/ui/kit/UIView.h"

// A rounded white bar (corner radius 5, clipping) with an accent fill growing from the left: the fill spans
// progress x the bar's width. A progress above 1 draws the fill wider than the bar, clipped by it; one below 0
// draws no fill; a progress that is not a number reads as 0.
class KMProgressBar : public pf::UIView {
public:
    static std::shared_ptr<KMProgressBar> create(pf::CGRect frame) { return pf::UIView::create<KMProgressBar>(frame); }

    bool initWithFrame(pf::CGRect frame) override;
    float progress() const { return mProgress; }
    // A new value asks for a layout; the same value does nothing.
    void setProgress(float progress);
    pf::UIView* internalProgressView() const { return mInternalProgressView.get(); }

    void layoutSubviews() override;
    const char* className() const override { return "KMProgressBar"; }

private:
    std::shared_ptr<pf::UIView> mInternalProgressView;
    float mProgress = 0;
};
