/*
 * Routes alerts to the installed presenter or, without one, writes them to the log as a single
 * line.
 */
#include "sdk/qq/Login/ZCAlertPresenter.h"

#include "platform/foundation/Logger.h"

namespace {
// A function-local static is built on first use, so setShared works even during static
// initialisation. It starts null, and setting null again returns alerts to the log.
std::shared_ptr<ZCAlertPresenter>& sharedPresenter() {
    static std::shared_ptr<ZCAlertPresenter> presenter;
    return presenter;
}
} // namespace

void ZCAlertPresenter::setShared(std::shared_ptr<ZCAlertPresenter> presenter) {
    sharedPresenter() = std::move(presenter);
}

std::shared_ptr<ZCAlertPresenter> ZCAlertPresenter::shared() {
    return sharedPresenter();
}

void ZCAlertPresenter::show(const std::string& title, const std::string& message,
                            const std::vector<std::string>& buttonTitles) {
    if (auto presenter = sharedPresenter()) {
        presenter->showAlert(title, message, buttonTitles);
        return;
    }
    std::string buttons;
    // "OK" and "Cancel" become "OK, Cancel"; no buttons leave the brackets empty.
    for (const std::string& button : buttonTitles)
        buttons += (buttons.empty() ? "" : ", ") + button;
    pf::Logger::log("qq", "Alert: " + title + " / " + message + " [" + buttons + "]");
}
