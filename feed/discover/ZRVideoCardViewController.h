#pragma once

#include <memory>

#include "app/shell/ZRViewController.h"

// The signed-in user's personal video card, and the way into the encounter game. Main thread only.
class ZRVideoCardViewController : public ZRViewController {
public:
    bool init() override;

    // The encounter game's gender filter, shared with the encounter screens this one opens.
    const std::shared_ptr<unsigned>& gender() const { return mGender; }

    const char* className() const override { return "ZRVideoCardViewController"; }

private:
    std::shared_ptr<unsigned> mGender = std::make_shared<unsigned>(0);
};
