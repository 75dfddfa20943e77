#pragma once

#include "platform/ui/kit/UIButton.h"

// A button with its picture centred across the content and its title a full-width strip at the content's bottom.
class UIBottomIconButton : public pf::UIButton {
public:
    // (content x, content bottom - title height, content width, title height).
    pf::CGRect titleRectForContentRect(pf::CGRect contentRect) const override;
    // The base rule's picture rectangle centred across the content; its y and size kept.
    pf::CGRect imageRectForContentRect(pf::CGRect contentRect) const override;
    const char* className() const override { return "UIBottomIconButton"; }
};
