#pragma once

#include <string>

// Shows a one-button alert to the user. Called on the main thread.
class ZRAlertInterface {
public:
    virtual ~ZRAlertInterface() = default;

    virtual void showAlert(const std::string& title, const std::string& message, const std::string& buttonTitle) = 0;
};
