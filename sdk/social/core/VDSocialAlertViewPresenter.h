#pragma once

#include "sdk/social/core/VDSocialAlertPresenter.h"

// Shows the kit's alerts as alert views with one cancel button.
class VDSocialAlertViewPresenter : public VDSocialAlertPresenter {
public:
    void showAlert(const std::string& title, const std::string& message, const std::string& buttonTitle) override;
};
