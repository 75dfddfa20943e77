/*
 * Shows alerts with a single button by way of ZRAlertViewButtonReporter, with or without a dismiss
 * handler.
 */
#include "app/main/startup/ZRAlertViewPresenter.h"

#include "app/main/startup/ZRAlertViewButtonReporter.h"

void ZRAlertViewPresenter::showAlert(const std::string& title, const std::string& message,
                                     const std::string& buttonTitle) {
    showAlertWithDismissHandler(title, message, buttonTitle, {});
}

void ZRAlertViewPresenter::showAlertWithDismissHandler(const std::string& title, const std::string& message,
                                                       const std::string& buttonTitle, DismissHandler onDismiss) {
    // The button goes in as the cancel button and the list of others is empty, so the index
    // reported is 0. An empty handler is skipped.
    ZRAlertViewButtonReporter::show(title, message, buttonTitle, {}, [onDismiss](long index) {
        if (onDismiss) {
            onDismiss(static_cast<int>(index));
        }
    });
}
