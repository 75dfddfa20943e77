/*
 * Moves each dialog through a list of live form controllers: presentDialog() adds a controller,
 * builds its view and presents it from one shared hidden controller, and dismissDialog() finds it
 * by the dialog's address and removes it. If a form cannot be presented the dialog is cancelled,
 * and a dismissal ends by telling the dialog that its view has gone.
 */
#include "widgets/controls/HTAuthenticationDialogViewPresenter.h"

#include <algorithm>

#include "platform/ui/kit/UIApplication.h"
#include "platform/ui/kit/UIDevice.h"
#include "platform/ui/kit/UIWindow.h"
#include "widgets/controls/HTAuthenticationDialogController.h"
#include "widgets/controls/HTAutorotatingViewController.h"

std::shared_ptr<HTAuthenticationDialogViewPresenter> HTAuthenticationDialogViewPresenter::install() {
    auto presenter = std::make_shared<HTAuthenticationDialogViewPresenter>();
    HTAuthenticationDialog::setPresenter(presenter);
    return presenter;
}

bool HTAuthenticationDialogViewPresenter::isTablet() const {
    return pf::UIDevice::currentDevice().userInterfaceIdiom() == pf::UIUserInterfaceIdiomPad;
}

bool HTAuthenticationDialogViewPresenter::isPortrait() const {
    const auto orientation = pf::UIDevice::currentDevice().orientation();
    // A device lying flat reports neither of these and so counts as not portrait.
    return orientation == pf::UIDeviceOrientationPortrait || orientation == pf::UIDeviceOrientationPortraitUpsideDown;
}

std::shared_ptr<HTAutorotatingViewController> HTAuthenticationDialogViewPresenter::presentingController() {
    auto windows = pf::UIApplication::sharedApplication().windows();
    if (windows.empty()) {
        return nullptr;
    }
    if (!mPresentingController) {
        mPresentingController = pf::UIViewController::create<HTAutorotatingViewController>();
    }
    auto view = mPresentingController->view();
    // Left alone while a form is up, since a full-screen presentation may itself have taken this
    // view out of the window. The empty frame and disabled interaction leave touches to the
    // window's own content.
    if (!view->window() && !mPresentingController->presentedViewController()) {
        view->setFrame(pf::CGRectZero);
        view->setUserInteractionEnabled(false);
        windows.front()->addSubview(view);
    }
    return mPresentingController;
}

std::shared_ptr<HTAuthenticationDialogController>
HTAuthenticationDialogViewPresenter::controllerForDialog(const HTAuthenticationDialog* dialog) const {
    for (const auto& controller : mControllers) {
        if (controller->dialog().get() == dialog) {
            return controller;
        }
    }
    return nullptr;
}

void HTAuthenticationDialogViewPresenter::presentDialog(const std::shared_ptr<HTAuthenticationDialog>& dialog) {
    auto controller = HTAuthenticationDialogController::createForDialog(dialog);
    auto presenting = presentingController();
    if (!controller || !presenting) {
        // Nowhere to ask: the requests fail with "Authentication needed" instead of waiting.
        dialog->cancelAuthenticationFromDialog();
        return;
    }
    // Listed before it is presented, so that controllerForDialog() already finds it during the
    // presentation.
    mControllers.push_back(controller);
    controller->show();
    if (isTablet()) {
        controller->setModalPresentationStyle(pf::UIModalPresentationFormSheet);
    }
    presenting->presentViewController(controller, true);
    // Presenting returns no result, so the link back to the presenter shows whether it took place;
    // if not, the entry is taken out again.
    if (controller->presentingViewController() != presenting.get()) {
        std::erase(mControllers, controller);
        dialog->cancelAuthenticationFromDialog();
        return;
    }
    controller->focusFirstField();
}

void HTAuthenticationDialogViewPresenter::dismissDialog(const std::shared_ptr<HTAuthenticationDialog>& dialog) {
    auto controller = controllerForDialog(dialog.get());
    // A form that is not on screen has no dismissal to wait for, so the dialog is told at once.
    if (!controller || !controller->presentingViewController()) {
        if (controller) {
            std::erase(mControllers, controller);
        }
        dialog->viewDidDisappear();
        return;
    }
    controller->view()->endEditing(true);
    std::weak_ptr<HTAuthenticationDialogViewPresenter> weak = weak_from_this();
    // The block owns the controller and dialog until the animation ends, but holds the presenter
    // weakly; the dialog is told even if the presenter has gone.
    controller->dismissViewControllerAnimated(true, [weak, controller, dialog] {
        if (auto me = weak.lock()) {
            std::erase(me->mControllers, controller);
            // The presenting view goes back to being an empty frame.
            if (auto presenting = me->mPresentingController) {
                if (auto* view = presenting->viewIfLoaded()) {
                    // The transform is reset first because setting a frame under a rotation is
                    // undefined.
                    view->setTransform(pf::CGAffineTransformIdentity);
                    view->setFrame(pf::CGRectZero);
                }
            }
        }
        dialog->viewDidDisappear();
    });
}
