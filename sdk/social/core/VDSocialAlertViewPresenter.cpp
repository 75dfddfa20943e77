/*
 * Turns an alert request into a new platform alert view with a single button and shows it at once.
 */
#include "sdk/social/core/VDSocialAlertViewPresenter.h"

#include "platform/ui/kit/UIAlertView.h"

void VDSocialAlertViewPresenter::showAlert(const std::string& title, const std::string& message,
                                           const std::string& buttonTitle) {
    pf::UIAlertView::createWithTitle(title, message, {}, buttonTitle)->show();
}
