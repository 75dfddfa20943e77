/*
 * Ties a callback to one alert through a delegate object that owns itself until a button is
 * clicked.
 */
#include "app/main/startup/ZRAlertViewButtonReporter.h"

void ZRAlertViewButtonReporter::show(const std::string& title, const std::string& message,
                                     std::optional<std::string> cancelButtonTitle,
                                     const std::vector<std::string>& otherButtonTitles, Tapped tapped) {
    auto reporter = std::make_shared<ZRAlertViewButtonReporter>();
    reporter->mTapped = std::move(tapped);
    auto alert =
        pf::UIAlertView::createWithTitle(title, message, reporter, std::move(cancelButtonTitle), otherButtonTitles);
    if (!alert) {
        return;
    }
    // Set only once the alert exists, so a failed creation leaves no self-reference behind.
    reporter->mSelf = reporter;
    alert->show();
}

void ZRAlertViewButtonReporter::alertViewClickedButtonAtIndex(pf::UIAlertView&, long buttonIndex) {
    // Ends the self-ownership, while the local keeps the object alive until this method returns.
    auto keep = std::move(mSelf);
    if (auto tapped = std::move(mTapped)) {
        tapped(buttonIndex);
    }
}
