#pragma once

#include <memory>
#include <string>

#include "platform/ui/kit/UIView.h"

namespace pf {
class UILabel;
}

// A screen's navigation title: white bold 19 text centred on the 320-point bar, wherever the view itself lies on it.
// What passes the view's right edge is clipped. A title wider than the view ends in an ellipsis 8 points inside
// either end of the view (off the bar's items beside it).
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
    // With the view's frame (fx, fy, fw, fh) and the label's size (lw, lh): the label at
    // (max(trunc((320 - lw) / 2 - fx), 0), trunc((fh - lh) / 2), lw, lh); when lw > fw, at
    // (trunc((fw - w) / 2), trunc((fh - lh) / 2), w, lh) with w = max(fw - 16, 0).
    void layoutTitle();

    std::shared_ptr<pf::UILabel> mTitleLabel;
    pf::CGSize mLabelSize;
};
