#pragma once

#include "platform/ui/kit/UIView.h"

// A view kept flush with a screen edge it comes near: an origin x from 0 to 20 becomes 0; otherwise a right edge
// within 20 points inside the screen's width (the start-up screen bounds) moves the frame to end at that width. Its y
// and size never change.
class KMNavBarView : public pf::UIView {
public:
    void setFrame(pf::CGRect frame) override;
    const char* className() const override { return "KMNavBarView"; }
};
