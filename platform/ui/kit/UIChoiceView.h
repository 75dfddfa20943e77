#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/kit/UIView.h"
#include "platform/ui/kit/UIWindow.h"

namespace pf {

class UIButton;

// What an action sheet and an alert share: their buttons, indexed in order (the cancel and the destructive button
// among them), and the steps of a choice. A tap on a button reports it clicked, then dismisses with its index. A
// dismissal, from a tap or from code, reports willDismiss at once and ends on the next pass of the main loop: the
// view is no longer shown, leaves and reports didDismiss, unless a reset dropped it meanwhile. Taps and dismissals
// do nothing while the view does not show or is leaving, and taps nothing outside the buttons. Each kind keeps the
// views it shows, back to front. Main thread only.
class UIChoiceView : public UIView {
public:
    long addButtonWithTitle(const std::string& title);
    long numberOfButtons() const { return long(mButtonTitles.size()); }
    // "" outside the buttons.
    std::string buttonTitleAtIndex(long index) const;
    long cancelButtonIndex() const { return mCancelIndex; }
    void setCancelButtonIndex(long index) { mCancelIndex = index; }
    // The first button that is neither the cancel nor the destructive button; -1 when none.
    long firstOtherButtonIndex() const;
    // The button the Return key takes: the first other button, else the cancel button; -1 when neither exists.
    long defaultButtonIndex() const;
    // Whether Escape closes the view without choosing (a question whose cancel button drops what a person typed or
    // chose): it dismisses with index -1, so the delegate hears willDismiss and didDismiss, no click, and everything
    // stays as it is; a tap on the cancel button still chooses it. Off by default: Escape takes the cancel button.
    bool escapeChoosesNothing() const { return mEscapeChoosesNothing; }
    void setEscapeChoosesNothing(bool nothing) { mEscapeChoosesNothing = nothing; }

    bool isVisible() const { return mVisible; }
    void dismissWithClickedButtonIndex(long buttonIndex, bool animated);
    // A tap on the button: clicked, then the dismissal with its index.
    void clickButtonAtIndex(long index);

    // The keyboard's owner while a choice shows: the alert in front, else the action sheet shown last while it lies
    // in a shown window; null when neither shows.
    static std::shared_ptr<UIChoiceView> keyboardOwner();
    using Key = UIHeldKey;
    // A key a person pressed (or text typed, Other) while a choice shows belongs to it: Return taps its default
    // button, Escape its cancel button (nothing without one) or, where Escape chooses nothing, dismisses it with -1,
    // any other key goes nowhere. Without an alert or a sheet, a shown window that holds the keyboard
    // (UIWindow::takeKey, the front one first) takes it: a menu. The first responder behind is left as it is (its
    // text, selection and focus), so it has them again when the choice closes. Answers whether a choice took the
    // key; false (nothing done) when none shows and the key goes on as usual.
    static bool takeKey(Key key);

protected:
    // The views of one kind that show, back to front, and how many of their dismissals are still to end.
    struct Shown {
        std::vector<std::shared_ptr<UIChoiceView>> views;
        int pendingDismissals = 0;
    };
    virtual Shown& shown() const = 0;
    // Where the buttons go.
    virtual UIView& buttonParent() = 0;
    // The delegate's calls.
    virtual void reportClicked(long index) = 0;
    virtual void reportWillDismiss(long index) = 0;
    // A dismissal ends: the view, no longer shown, leaves and reports didDismiss.
    virtual void endDismissal(long index) = 0;

    // Makes a system button per title in the button parent, the destructive one's title red; a tap clicks it.
    void rebuildButtons();
    // The view shows: visible, in front of its kind's.
    void beginShowing();
    // The kind's view in front that is not leaving; null when none.
    static std::shared_ptr<UIChoiceView> front(const Shown& shown);
    // Drops the kind's views without telling anyone, each neither visible nor leaving; answers them.
    static std::vector<std::shared_ptr<UIChoiceView>> dropAll(Shown& shown);

    std::vector<std::string> mButtonTitles;
    std::vector<std::shared_ptr<UIButton>> mButtons;
    long mCancelIndex = -1;
    long mDestructiveIndex = -1;

private:
    void finishDismissal(long index);

    bool mVisible = false;
    bool mDismissing = false;
    bool mEscapeChoosesNothing = false;
};

} // namespace pf
