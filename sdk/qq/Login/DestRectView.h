#pragma once

#include "platform/ui/kit/UIView.h"

// The square frame of the head-picture screen: the outline of its bounds, a white stroke one point wide.
class DestRectView : public pf::UIView {
public:
    void drawRect(pf::CGRect rect) override;
    const char* className() const override { return "DestRectView"; }
};
