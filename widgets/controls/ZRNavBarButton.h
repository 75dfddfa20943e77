#pragma once

#include "platform/ui/kit/UIButton.h"

// The button inside the app's bar button items. A frame near a screen edge is kept flush with that edge: an origin x
// from 0 to 20 becomes 0; otherwise a right edge from 300 to 320 moves the frame to end at 320. Sizes never change.
class ZRNavBarButton : public pf::UIButton {
public:
    void setFrame(pf::CGRect frame) override;
    const char* className() const override { return "ZRNavBarButton"; }
};
