/*
 * Shows an alert request as a pf::UIAlertView, splitting the button titles into a cancel button
 * and the others.
 */
#include "sdk/qq/Login/ZCAlertViewPresenter.h"

#include <optional>

#include "platform/ui/kit/UIAlertView.h"

void ZCAlertViewPresenter::showAlert(const std::string& title, const std::string& message,
                                     const std::vector<std::string>& buttonTitles) {
    std::optional<std::string> cancel;
    std::vector<std::string> others;
    // Of "A", "B", "C", "A" becomes cancel; an empty list leaves cancel unset.
    if (!buttonTitles.empty()) {
        cancel = buttonTitles.front();
        others.assign(buttonTitles.begin() + 1, buttonTitles.end());
    }
    if (auto alert = pf::UIAlertView::createWithTitle(title, message, {}, cancel, others)) alert->show();
}
