#pragma once

#include "app/shell/ZRViewController.h"

// The popular videos of the day, of the week and nearby, on three pages. Main thread only.
class ZRPopViewController : public ZRViewController {
public:
    bool init() override;

    const char* className() const override { return "ZRPopViewController"; }
};
