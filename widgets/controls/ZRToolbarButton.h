#pragma once

#include "platform/ui/kit/UIButton.h"

// A button whose picture and title stand 8 points further apart: beside a title the picture moves 4 points left
// (not past the content's left edge), and beside a picture the title moves 4 points right (not past its right edge).
class ZRToolbarButton : public pf::UIButton {
public:
    pf::CGRect imageRectForContentRect(pf::CGRect contentRect) const override;
    pf::CGRect titleRectForContentRect(pf::CGRect contentRect) const override;
    const char* className() const override { return "ZRToolbarButton"; }
};
