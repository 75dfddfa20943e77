#include "app/shell/ZRLeaveQuestion.h"

#include <utility>

#include "app/shell/UIViewController+ZR.h"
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
    auto shown = pf::UIAlertView::createWithTitle(question, message, weak_from_this(), leaveTitle, {keepTitle});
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
    if (index != 1) {
        leave();
    } else if (mKeep) {
        mKeep();
    }
}
