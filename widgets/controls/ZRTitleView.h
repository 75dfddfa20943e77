#pragma once

#include <memory>
#include <string>

#include "platform/ui/kit/UIView.h"

namespace pf {
class UILabel;
}

// A screen's navigation title: white bold 19 text centred on the 320-point bar, wherever the view itself lies on it,
// and 8 points or more inside the view's ends (off the bar's items beside it). A title longer than that room ends in
// an ellipsis.
class ZRTitleView : public pf::UIView {
public:
    bool initWithFrame(pf::CGRect frame) override;
    std::string title() const;
    // The label's text, the label sized to fit, then the layout.
    void setTitle(const std::string& title);
    // The base class's frame, then the layout.
    void setFrame(pf::CGRect frame) override;
    pf::UILabel* titleLabel() const { return mTitleLabel.get(); }
    const char* className() const override { return "ZRTitleView"; }

private:
    // With the view's frame (fx, fy, fw, fh) and the label's size (lw, lh), lw cut to fw - 16: the label at
    // (min(max(trunc((320 - lw) / 2 - fx), 8), fw - 8 - lw), trunc((fh - lh) / 2), lw, lh) (x never below 0).
    void layoutTitle();

    std::shared_ptr<pf::UILabel> mTitleLabel;
    pf::CGSize mLabelSize;
};
