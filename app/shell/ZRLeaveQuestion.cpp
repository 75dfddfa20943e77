/*
 * Decides whether Back leaves at once or shows an alert, and carries out the button chosen. back()
 * picks the alert's form by whether mKeep is set, and alertViewClickedButtonAtIndex() reads the
 * index by the same test, so the two must change together.
 */
#include "app/shell/ZRLeaveQuestion.h"

#include <utility>

#include "app/shell/UIViewController+ZR.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/kit/UIViewController.h"

ZRLeaveQuestion::ZRLeaveQuestion(std::weak_ptr<pf::UIViewController> screen, std::function<void()> keep)
    : mScreen(std::move(screen)), mKeep(std::move(keep)) {}

void ZRLeaveQuestion::back(bool unsaved, const std::string& question, const std::string& leaveTitle,
                           const std::string& keepTitle, const std::string& message) {
    if (!unsaved) {
        leave();
        return;
    }
    if (alert()) {
        return;
    }
    std::shared_ptr<pf::UIAlertView> shown;
    if (mKeep) {
        // weak_from_this() needs this object to be owned by a shared_ptr, as ZRMakeLeaveQuestion
        // arranges; otherwise the alert gets an empty delegate.
        shown = pf::UIAlertView::createWithTitle(question, message, weak_from_this(), pf::localizedString("CANCEL"),
                                                 {keepTitle, leaveTitle});
    } else {
        shown = pf::UIAlertView::createWithTitle(question, message, weak_from_this(), leaveTitle, {keepTitle});
    }
    if (shown) {
        shown->setEscapeChoosesNothing(true);
        mAlert = shown;
        shown->show();
    }
}

void ZRLeaveQuestion::leave() {
    if (auto screen = mScreen.lock()) {
        UIViewController_ZR::backToPreviousPage(*screen);
    }
}

void ZRLeaveQuestion::alertViewClickedButtonAtIndex(pf::UIAlertView&, long index) {
    // The keeping button is the first other one; the leaving one follows it beside Cancel, else is the cancel button.
    if (index == (mKeep ? 2 : 0)) {
        leave();
    } else if (index == 1 && mKeep) {
        mKeep();
    }
}
