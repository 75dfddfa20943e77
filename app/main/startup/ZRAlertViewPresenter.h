#pragma once

#include "core/services/ZRAlertInterface.h"

// The client core's alerts as alert views with one button, whose dismissal is reported with the button's index.
class ZRAlertViewPresenter : public ZRAlertInterface {
public:
    void showAlert(const std::string& title, const std::string& message, const std::string& buttonTitle) override;
    void showAlertWithDismissHandler(const std::string& title, const std::string& message,
                                     const std::string& buttonTitle, DismissHandler onDismiss) override;
};
