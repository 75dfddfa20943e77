#pragma once

#include <functional>
#include <string>

// Shows a one-button alert to the user. Called on the main thread.
class ZRAlertInterface {
public:
    virtual ~ZRAlertInterface() = default;

    virtual void showAlert(const std::string& title, const std::string& message, const std::string& buttonTitle) = 0;

    // The same alert, whose dismissal (with the index of the button) is reported on the main thread. A presenter
    // that cannot report dismissals shows the plain alert.
    using DismissHandler = std::function<void(int buttonIndex)>;
    virtual void showAlertWithDismissHandler(const std::string& title, const std::string& message,
                                             const std::string& buttonTitle, DismissHandler /*onDismiss*/) {
        showAlert(title, message, buttonTitle);
    }
};
