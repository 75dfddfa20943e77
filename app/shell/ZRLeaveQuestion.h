#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/ui/kit/UIAlertView.h"

namespace pf {
class UIViewController;
}

// Back on a screen that holds what a person typed or chose and has not saved asks first, as the privacy settings
// do: the question, then the button that goes back without the input (index 0, the alert's cancel button) and the
// one that keeps it (index 1: the screen saves or sends it, or stays). Escape only closes the question: the screen
// stays with the input as it is, so the input is dropped only by a touch on its button. Owned by its screen; the
// buttons answer on the main thread.
class ZRLeaveQuestion : public pf::UIAlertViewDelegate, public std::enable_shared_from_this<ZRLeaveQuestion> {
public:
    // Going back is a page back from the screen (UIViewController_ZR::backToPreviousPage); `keep` keeps the input
    // (none: the screen stays as it is).
    ZRLeaveQuestion(std::weak_ptr<pf::UIViewController> screen, std::function<void()> keep);

    // Back: at once when nothing unsaved is held, else the question with the two buttons' titles (already in the
    // person's words) and an optional message; nothing while the question shows already.
    void back(bool unsaved, const std::string& question, const std::string& leaveTitle, const std::string& keepTitle,
              const std::string& message = std::string());
    // The alert on show (null once answered).
    std::shared_ptr<pf::UIAlertView> alert() const { return mAlert.lock(); }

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
