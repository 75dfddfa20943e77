#pragma once

#include <memory>
#include <string>

#include "platform/ui/kit/UIView.h"

namespace pf {
class UILabel;
}

// A screen's navigation title: white bold 19 text centred on the 320-point bar, wherever the view itself lies on it.
// The label is trimmed to the view's width; what passes the view's right edge is clipped.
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
    // With the view's frame (fx, fy, fw, fh) and the label's size (lw, lh), lw cut to fw: the label at
    // (max(trunc((320 - lw) / 2 - fx), 0), trunc((fh - lh) / 2), lw, lh).
    void layoutTitle();

    std::shared_ptr<pf::UILabel> mTitleLabel;
    pf::CGSize mLabelSize;
};
