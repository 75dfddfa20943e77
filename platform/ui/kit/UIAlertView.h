#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/kit/UIChoiceView.h"
#include "platform/ui/kit/UIWindow.h"

namespace pf {

class UIAlertView;
class UIImageView;
class UILabel;

// The alert's delegate (not retained); every call is optional.
class UIAlertViewDelegate {
public:
    virtual ~UIAlertViewDelegate() = default;
    virtual void willPresentAlertView(UIAlertView&) {}
    virtual void didPresentAlertView(UIAlertView&) {}
    virtual void alertViewClickedButtonAtIndex(UIAlertView&, long) {}
    virtual void alertViewWillDismissWithButtonIndex(UIAlertView&, long) {}
    virtual void alertViewDidDismissWithButtonIndex(UIAlertView&, long) {}
};

// The window an alert lies in: at the alert level, above everything; it takes the key window while the alert
// shows.
class _UIAlertOverlayWindow : public UIWindow {
public:
    bool initWithFrame(CGRect frame) override;
    const char* className() const override { return "_UIAlertOverlayWindow"; }
};

// A modal alert: a title, a message and buttons. Button indexes: the cancel button is 0 when there is one, the
// other buttons follow in order, and addButtonWithTitle appends.
//
// show() puts the alert into a window of its own at the alert level, which becomes the key window (willPresent,
// then didPresent); the alert is kept alive while it shows. A tap on a button reports clicked, then dismisses with
// that index: willDismiss at once, then on the next pass of the main loop the alert leaves, didDismiss is called,
// and the key window goes back to the one that was key before. dismissWithClickedButtonIndex from code (−1 when
// no button is meant) does the same without clicked (UIChoiceView). Alerts shown over others stack; each gives the
// key back.
//
// Looks: the alert's window dims what lies behind it (black at 40 %); the alert's panel is a picture view of tag 0,
// its first subview, filling the alert with rounded corners. The title, message and buttons are placed when the
// alert shows as well as in layoutSubviews, so a subclass that lays out on its own still shows them.
class UIAlertView : public UIChoiceView {
public:
    static constexpr CGFloat kWidth = 270;
    static constexpr CGFloat kCornerRadius = 12;

    static std::shared_ptr<UIAlertView> createWithTitle(const std::string& title, const std::string& message,
                                                        std::weak_ptr<UIAlertViewDelegate> delegate,
                                                        std::optional<std::string> cancelButtonTitle,
                                                        const std::vector<std::string>& otherButtonTitles = {}) {
        return createWithTitle<UIAlertView>(title, message, std::move(delegate), std::move(cancelButtonTitle),
                                            otherButtonTitles);
    }
    // The same for a subclass: create<T>() at the alert's width, then initWithTitle.
    template <class T>
    static std::shared_ptr<T> createWithTitle(const std::string& title, const std::string& message,
                                              std::weak_ptr<UIAlertViewDelegate> delegate,
                                              std::optional<std::string> cancelButtonTitle,
                                              const std::vector<std::string>& otherButtonTitles = {}) {
        auto alert = UIView::create<T>(CGRectMake(0, 0, kWidth, 0));
        if (!alert || !alert->initWithTitle(title, message, std::move(delegate), std::move(cancelButtonTitle),
                                            otherButtonTitles)) {
            return nullptr;
        }
        return alert;
    }
    virtual bool initWithTitle(const std::string& title, const std::string& message,
                               std::weak_ptr<UIAlertViewDelegate> delegate,
                               std::optional<std::string> cancelButtonTitle,
                               const std::vector<std::string>& otherButtonTitles);

    const std::string& title() const { return mTitle; }
    void setTitle(const std::string& title);
    const std::string& message() const { return mMessage; }
    void setMessage(const std::string& message);
    std::shared_ptr<UIAlertViewDelegate> delegate() const { return mDelegate.lock(); }
    void setDelegate(std::weak_ptr<UIAlertViewDelegate> delegate) { mDelegate = std::move(delegate); }

    void show();

    // The alert shown in front (null when none).
    static std::shared_ptr<UIAlertView> frontAlert();
    // Whether a dismissal is still to be completed on the next pass.
    static bool hasPendingDismissal();
    // Drops every alert and its window without calling anyone (tests).
    static void reset();

    void layoutSubviews() override;
    CGSize sizeThatFits(CGSize size) const override;
    const char* className() const override { return "UIAlertView"; }
    std::string description() const override;

protected:
    Shown& shown() const override;
    UIView& buttonParent() override { return *this; }
    void reportClicked(long index) override;
    void reportWillDismiss(long index) override;
    // Also hides the alert's window; the key window goes back to the one before.
    void endDismissal(long index) override;

private:
    // The alerts that show.
    static Shown& alerts();
    void placeParts();

    std::string mTitle;
    std::string mMessage;
    std::weak_ptr<UIAlertViewDelegate> mDelegate;
    std::shared_ptr<_UIAlertOverlayWindow> mWindow;
    std::weak_ptr<UIWindow> mPreviousKeyWindow;
    std::shared_ptr<UIImageView> mPanel;
    std::shared_ptr<UILabel> mTitleLabel;
    std::shared_ptr<UILabel> mMessageLabel;
};

} // namespace pf
