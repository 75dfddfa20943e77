#pragma once

#include "sdk/qq/Login/ZCAlertPresenter.h"

// The QQ SDK's alerts as platform alert views: the first button title is the cancel button, the others follow. The
// application's start-up installs it with ZCAlertPresenter::setShared.
class ZCAlertViewPresenter : public ZCAlertPresenter {
public:
    void showAlert(const std::string& title, const std::string& message,
                   const std::vector<std::string>& buttonTitles) override;
};
