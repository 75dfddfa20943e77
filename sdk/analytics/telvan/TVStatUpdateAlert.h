#pragma once

#include <functional>
#include <memory>
#include <string>

// The alert that offers an app update. The app shell registers one over its alert view; the SDK asks the
// presenter to show the alert and learns which button was tapped (0 the cancel button, 1 the other one).
class TVStatUpdateAlertPresenter {
public:
    struct Alert {
        std::string title;
        std::string message;
        std::string cancelButtonTitle;
        std::string otherButtonTitle;
    };
    using Tapped = std::function<void(int buttonIndex)>;

    virtual ~TVStatUpdateAlertPresenter() = default;
    // Called on the main thread; `tapped` is called on the main thread once a button was tapped.
    virtual void show(const Alert& alert, Tapped tapped) = 0;

    static std::shared_ptr<TVStatUpdateAlertPresenter> shared();
    static void setShared(std::shared_ptr<TVStatUpdateAlertPresenter> presenter);
};
