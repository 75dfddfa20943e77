#pragma once

#include <memory>
#include <vector>

#include "http/HTAuthenticationDialog.h"

class HTAuthenticationDialogController;
class HTAutorotatingViewController;

// Shows the HTTP client's authentication dialogs as login forms (HTAuthenticationDialogController), presented
// modally, animated, from an invisible controller whose empty view lies in the application's first window: full
// screen on a phone, a form sheet on a pad. A dismissed form tells its dialog once it has gone. Without a window to
// present from, the dialog is cancelled, so its requests fail rather than wait for ever. Main thread.
class HTAuthenticationDialogViewPresenter : public HTAuthenticationDialogPresenter,
                                            public std::enable_shared_from_this<HTAuthenticationDialogViewPresenter> {
public:
    // Makes one and sets it as the dialogs' presenter.
    static std::shared_ptr<HTAuthenticationDialogViewPresenter> install();

    bool isTablet() const override;
    // The device in portrait or upside-down portrait.
    bool isPortrait() const override;
    void presentDialog(const std::shared_ptr<HTAuthenticationDialog>& dialog) override;
    void dismissDialog(const std::shared_ptr<HTAuthenticationDialog>& dialog) override;

    // The form of the dialog while it shows (null otherwise).
    std::shared_ptr<HTAuthenticationDialogController> controllerForDialog(const HTAuthenticationDialog* dialog) const;
    // The invisible controller the forms are presented from, made on first use (and put back into the first window
    // when its view has left it); null without a window.
    std::shared_ptr<HTAutorotatingViewController> presentingController();

private:
    std::shared_ptr<HTAutorotatingViewController> mPresentingController;
    std::vector<std::shared_ptr<HTAuthenticationDialogController>> mControllers;
};
