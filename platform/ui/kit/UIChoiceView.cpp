/*
 * Holds the buttons of a choice and carries it from a tap or key press to its end. A button's
 * action leads to clickButtonAtIndex, which reports the click and hands over to
 * dismissWithClickedButtonIndex; that marks the view as leaving and queues finishDismissal on the
 * main loop, where the view comes off its kind's shown list. mVisible and mDismissing gate both
 * entry points, so neither has an effect before beginShowing has run. Keys join the same path
 * through takeKey once keyboardOwner has picked the view.
 */
#include "platform/ui/kit/UIChoiceView.h"

#include <algorithm>

#include "platform/base/RunLoop.h"
#include "platform/ui/kit/UIActionSheet.h"
#include "platform/ui/kit/UIAlertView.h"
#include "platform/ui/kit/UIApplication.h"
#include "platform/ui/kit/UIButton.h"
#include "platform/ui/kit/UIWindow.h"

namespace pf {

long UIChoiceView::addButtonWithTitle(const std::string& title) {
    mButtonTitles.push_back(title);
    rebuildButtons();
    return long(mButtonTitles.size()) - 1;
}

std::string UIChoiceView::buttonTitleAtIndex(long index) const {
    if (index < 0 || index >= long(mButtonTitles.size())) {
        return "";
    }
    return mButtonTitles[size_t(index)];
}

long UIChoiceView::firstOtherButtonIndex() const {
    for (long i = 0; i < long(mButtonTitles.size()); ++i) {
        if (i != mCancelIndex && i != mDestructiveIndex) {
            return i;
        }
    }
    return -1;
}

long UIChoiceView::defaultButtonIndex() const {
    long other = firstOtherButtonIndex();
    if (other >= 0) {
        return other;
    }
    // The setter stores the cancel index unchecked, so its range is tested here. A lone button
    // that is the cancel button (index 0) gives 0; a lone destructive button with cancel index 3
    // gives -1.
    return mCancelIndex >= 0 && mCancelIndex < numberOfButtons() ? mCancelIndex : -1;
}

std::shared_ptr<UIChoiceView> UIChoiceView::keyboardOwner() {
    if (auto alert = UIAlertView::frontAlert()) {
        return alert;
    }
    auto sheet = UIActionSheet::frontSheet();
    UIWindow* window = sheet ? sheet->window() : nullptr;
    if (window && !window->isHidden()) {
        return sheet;
    }
    return nullptr;
}

bool UIChoiceView::takeKey(Key key) {
    auto owner = keyboardOwner();
    if (!owner) {
        const auto windows = UIApplication::sharedApplication().windows();
        return std::any_of(windows.rbegin(), windows.rend(), [key](const std::shared_ptr<UIWindow>& window) {
            return !window->isHidden() && window->takeKey(key);
        });
    }
    switch (key) {
    case Key::Return:
        owner->clickButtonAtIndex(owner->defaultButtonIndex());
        break;
    case Key::Escape:
        if (owner->escapeChoosesNothing()) {
            owner->dismissWithClickedButtonIndex(-1, true);
        } else {
            // Without a cancel button the index is -1, which clickButtonAtIndex ignores; the key
            // still counts as taken.
            owner->clickButtonAtIndex(owner->cancelButtonIndex());
        }
        break;
    case Key::Other:
        break;
    }
    return true;
}

void UIChoiceView::rebuildButtons() {
    for (auto& b : mButtons) {
        b->removeFromSuperview();
    }
    mButtons.clear();
    // The view owns its buttons and they own their actions, so a strong reference in an action
    // would form a cycle and keep the view alive.
    std::weak_ptr<Object> weakSelf = self();
    UIView& parent = buttonParent();
    for (long i = 0; i < long(mButtonTitles.size()); ++i) {
        auto button = UIButton::buttonWithType(UIButtonTypeSystem);
        button->setTitle(mButtonTitles[size_t(i)], UIControlStateNormal);
        if (i == mDestructiveIndex) {
            button->setTitleColor(UIColor::redColor(), UIControlStateNormal);
        }
        button->addAction(
            [weakSelf, i](UIControl&, UIEvent*) {
                if (auto view = std::static_pointer_cast<UIChoiceView>(weakSelf.lock())) {
                    view->clickButtonAtIndex(i);
                }
            },
            UIControlEventTouchUpInside);
        parent.addSubview(button);
        mButtons.push_back(button);
    }
    setNeedsLayout();
}

void UIChoiceView::beginShowing() {
    mVisible = true;
    mDismissing = false;
    shown().views.push_back(std::static_pointer_cast<UIChoiceView>(self()));
}

void UIChoiceView::clickButtonAtIndex(long index) {
    if (!mVisible || mDismissing || index < 0 || index >= numberOfButtons()) {
        return;
    }
    // The click handler may drop the last outside reference, and the dismissal below still needs
    // the view.
    auto keep = self();
    reportClicked(index);
    // If the click handler already dismissed the view with another index, mDismissing is set and
    // this call does nothing: the handler's index stands.
    dismissWithClickedButtonIndex(index, true);
}

void UIChoiceView::dismissWithClickedButtonIndex(long buttonIndex, bool) {
    if (!mVisible || mDismissing) {
        return;
    }
    auto keep = std::static_pointer_cast<UIChoiceView>(self());
    // Set before the report, so a tap or dismissal made from within willDismiss is ignored and the
    // end is queued once.
    mDismissing = true;
    reportWillDismiss(buttonIndex);
    ++shown().pendingDismissals;
    RunLoop::main()->perform([keep, buttonIndex] {
        // Lowered before finishDismissal looks at the list, so the count balances even when a
        // reset has dropped the view.
        --keep->shown().pendingDismissals;
        keep->finishDismissal(buttonIndex);
    });
}

void UIChoiceView::finishDismissal(long index) {
    auto keep = std::static_pointer_cast<UIChoiceView>(self());
    auto& views = shown().views;
    if (std::find(views.begin(), views.end(), keep) == views.end()) {
        return; // dropped by a reset meanwhile
    }
    std::erase(views, keep);
    mVisible = false;
    mDismissing = false;
    // Runs last, when the view is off the list and both flags are clear, so code called from here
    // finds it no longer showing.
    endDismissal(index);
}

std::shared_ptr<UIChoiceView> UIChoiceView::front(const Shown& shown) {
    for (auto it = shown.views.rbegin(); it != shown.views.rend(); ++it) {
        // A leaving view stays listed until its dismissal ends, so it is passed over: with A
        // behind B and B leaving, the front is A.
        if (!(*it)->mDismissing) {
            return *it;
        }
    }
    return nullptr;
}

std::vector<std::shared_ptr<UIChoiceView>> UIChoiceView::dropAll(Shown& shown) {
    auto views = std::move(shown.views);
    // A moved-from vector has no promised content, so it is emptied explicitly. pendingDismissals
    // stays as it is, because the tasks already queued will still count it down.
    shown.views.clear();
    for (auto& view : views) {
        view->mVisible = false;
        view->mDismissing = false;
    }
    return views;
}

} // namespace pf
