#pragma once

#include <string>

// Shows the social kit's alerts: a title, a message and one button. The screen layer supplies it
// (VDSocialUtility::setAlertPresenter); without one the alert is written to the log.
class VDSocialAlertPresenter {
public:
    virtual ~VDSocialAlertPresenter() = default;
    virtual void showAlert(const std::string& title, const std::string& message, const std::string& buttonTitle) = 0;
};
