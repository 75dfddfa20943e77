#pragma once

#include "platform/ui/kit/UIButton.h"

// A button with its picture to the right of its title: each rectangle of the base rule, r, moves to
// x = content x + content width - r.x - r.width (its y and size kept), so the two trade sides.
class UIRightIconButton : public pf::UIButton {
public:
    pf::CGRect titleRectForContentRect(pf::CGRect contentRect) const override;
    pf::CGRect imageRectForContentRect(pf::CGRect contentRect) const override;
    const char* className() const override { return "UIRightIconButton"; }
};
