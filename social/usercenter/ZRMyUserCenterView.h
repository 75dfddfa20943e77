#pragma once

#include "social/usercenter/ZRUserCenterView.h"

// The video list of the own user centre: the user centre's list as it is.
class ZRMyUserCenterView : public ZRUserCenterView {
public:
    const char* className() const override { return "ZRMyUserCenterView"; }
};
