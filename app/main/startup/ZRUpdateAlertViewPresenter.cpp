/*
 * Shows an update offer as an alert, without a second button when its title is empty, and reports
 * the tapped index: 0 cancel, 1 the other.
 */
#include "app/main/startup/ZRUpdateAlertViewPresenter.h"

#include "app/main/startup/ZRAlertViewButtonReporter.h"

void ZRUpdateAlertViewPresenter::show(const Alert& alert, Tapped tapped) {
    std::vector<std::string> others;
    if (!alert.otherButtonTitle.empty()) {
        others.push_back(alert.otherButtonTitle);
    }
    ZRAlertViewButtonReporter::show(alert.title, alert.message, alert.cancelButtonTitle, others, [tapped](long index) {
        if (tapped) {
            tapped(static_cast<int>(index));
        }
    });
}
