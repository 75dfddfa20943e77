#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/ui/kit/UIAlertView.h"

namespace pf {
class UIViewController;
}

// Back on a screen that holds what a person typed or chose and has not saved asks first, as the privacy settings
// do: the question with the button that goes back without the input and the one that keeps it. Where keeping it
// stays on the screen, those are the two buttons (the one that goes back is the alert's cancel button); where
// keeping it saves or sends it, a third, Cancel, stays on the screen as it is and is the alert's cancel button,
// under the other two. Escape only closes the question: the screen stays with the input as it is, so the input is
// dropped only by a touch on its button. Owned by its screen; the buttons answer on the main thread.
class ZRLeaveQuestion : public pf::UIAlertViewDelegate, public std::enable_shared_from_this<ZRLeaveQuestion> {
public:
    // Going back is a page back from the screen (UIViewController_ZR::backToPreviousPage); `keep` saves or sends
    // the input (none: keeping it is staying on the screen as it is).
    ZRLeaveQuestion(std::weak_ptr<pf::UIViewController> screen, std::function<void()> keep);

    // Back: at once when nothing unsaved is held, else the question with the two buttons' titles (already in the
    // person's words) and an optional message; nothing while the question shows already.
    void back(bool unsaved, const std::string& question, const std::string& leaveTitle, const std::string& keepTitle,
              const std::string& message = std::string());
    // The alert on show (null once answered or closed).
    std::shared_ptr<pf::UIAlertView> alert() const {
        auto shown = mAlert.lock();
        return shown && shown->isVisible() ? shown : nullptr;
    }

    void alertViewClickedButtonAtIndex(pf::UIAlertView& alert, long index) override;

private:
    void leave();

    std::weak_ptr<pf::UIViewController> mScreen;
    std::function<void()> mKeep;
    std::weak_ptr<pf::UIAlertView> mAlert;
};

// The question of the screen, whose `keep` method (none: the screen stays) runs while the screen lives.
template <class Screen>
std::shared_ptr<ZRLeaveQuestion> ZRMakeLeaveQuestion(const std::shared_ptr<Screen>& screen,
                                                     void (Screen::*keep)() = nullptr) {
    std::weak_ptr<Screen> weak = screen;
    std::function<void()> kept;
    if (keep) {
        kept = [weak, keep] {
            if (auto target = weak.lock()) {
                ((*target).*keep)();
            }
        };
    }
    return std::make_shared<ZRLeaveQuestion>(weak, std::move(kept));
}
