/*
 * Says yes to both forms of the platform's rotation question, the flag with its orientation mask
 * and the per-orientation call, so subclasses turn whichever is asked.
 */
#pragma once

#include "platform/ui/kit/UIViewController.h"

// A plain view controller that turns to every interface orientation.
class HTAutorotatingViewController : public pf::UIViewController {
public:
    bool shouldAutorotate() const override { return true; }
    unsigned supportedInterfaceOrientations() const override { return pf::UIInterfaceOrientationMaskAll; }
    bool shouldAutorotateToInterfaceOrientation(pf::UIInterfaceOrientation) const override { return true; }
    const char* className() const override { return "HTAutorotatingViewController"; }
};
