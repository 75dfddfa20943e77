#pragma once

#include "app/shell/ZRViewController.h"

// The discovering menu: the popular videos, the encounter list and the video card. Main thread only.
class ZRDiscoveringViewController : public ZRViewController {
public:
    bool init() override;

    const char* className() const override { return "ZRDiscoveringViewController"; }
};
