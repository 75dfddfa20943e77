#pragma once

#include "sdk/analytics/telvan/TVStatUpdateAlert.h"

// The analytics SDK's update offer as an alert view: the cancel button, then the other one.
class ZRUpdateAlertViewPresenter : public TVStatUpdateAlertPresenter {
public:
    void show(const Alert& alert, Tapped tapped) override;
};
