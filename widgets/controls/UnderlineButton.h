#pragma once

#include "platform/ui/kit/UIButton.h"

// A button with a 1-point line under its title, in the title's current colour (so it follows the highlight).
class UnderlineButton : public pf::UIButton {
public:
    // The line runs along the bottom edge of the title label, unless that edge lies below the area being redrawn.
    void drawRect(pf::CGRect rect) override;
    void setHighlighted(bool highlighted) override;
    const char* className() const override { return "UnderlineButton"; }
};
