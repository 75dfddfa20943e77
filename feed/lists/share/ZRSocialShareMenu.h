#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/kit/UIButton.h"
#include "platform/ui/kit/UIWindow.h"

class ZRSocialShareMenu;

// Told what the user chose in a share menu (all on the main thread). The menu does not keep its delegate alive.
class ZRSocialShareMenuDelegate {
public:
    virtual ~ZRSocialShareMenuDelegate() = default;
    // A share target was chosen (index into ZRSocialShareMenu's targets); called once the sheet has left.
    virtual void socialShareMenuDidSelectIndex(ZRSocialShareMenu& menu, unsigned index) = 0;
    // The report or delete button was pressed; called at once, before the sheet leaves.
    virtual void socialShareMenuDidClickAccessoryButton(ZRSocialShareMenu& menu) = 0;
    // The sheet has left the screen; always the last call.
    virtual void socialShareMenuDidDismiss(ZRSocialShareMenu& menu) = 0;
};

// The sheet that slides up from the bottom of the screen over a dimmed screen: five share targets, a wide button
// that reports another user's video or deletes one's own, and a cancel button. It is a window of its own at the
// status-bar level, and one exists at a time: it lives from displayWithDelegate until its dismissal has ended. It
// only reports the choice; the delegate shares, reports or deletes. Main thread only.
class ZRSocialShareMenu : public pf::UIWindow {
public:
    // Number of share targets.
    static constexpr unsigned kTargetCount = 5;
    // Height of the sheet.
    static constexpr pf::CGFloat kSheetHeight = 360;
    // Duration of the slide in and out, in seconds.
    static constexpr double kSlideDuration = 0.25;

    // The share target of an index: the string key of its title, its picture and the share platform's name; null
    // outside 0 to 4.
    struct Target {
        const char* titleKey;
        const char* imageName;
        const char* platform;
    };
    static const Target* targetAtIndex(unsigned index);

    // When no menu exists, makes one for another user's video (report) or one's own (delete) with the delegate;
    // then shows the menu. While a menu exists it is shown again with its own delegate and mode.
    static std::shared_ptr<ZRSocialShareMenu> displayWithDelegate(std::weak_ptr<ZRSocialShareMenuDelegate> delegate,
                                                                  bool forOtherUser);
    // The menu in use; null when none.
    static std::shared_ptr<ZRSocialShareMenu> currentMenu();

    // A menu built over the screen, hidden, its sheet below the screen.
    static std::shared_ptr<ZRSocialShareMenu> initForOtherUser(bool forOtherUser);

    // Makes the window visible and slides the sheet in.
    void show();
    // Slides the sheet out; then hides the window, runs the handler and forgets the menu in use. Ignored while a
    // dismissal is under way.
    void dismissWithCompletionHandler(std::function<void()> handler);
    // Dismisses, then tells the delegate socialShareMenuDidDismiss.
    void dismiss();
    // A share button: dismisses, then tells the delegate the button's index and the dismissal.
    void buttonPressed(pf::UIButton& button);
    // The accessory button: tells the delegate at once, then dismisses and tells it the dismissal.
    void onDelete();

    std::shared_ptr<ZRSocialShareMenuDelegate> delegate() const { return mDelegate.lock(); }
    void setDelegate(std::weak_ptr<ZRSocialShareMenuDelegate> delegate) { mDelegate = std::move(delegate); }
    bool isForOtherUser() const { return mForOtherUser; }
    // Whether a dismissal has started.
    bool isDismissing() const { return mDismissing; }

    pf::UIView* backgroundView() const { return mBackgroundView.get(); }
    pf::UIView* layoutView() const { return mLayoutView.get(); }
    pf::CGRect layoutFrame() const { return mLayoutFrame; }
    // The share button of an index (tag), the accessory and the cancel button.
    pf::UIButton* shareButtonAtIndex(unsigned index) const;
    pf::UIButton* accessoryButton() const { return mAccessoryButton.get(); }
    pf::UIButton* cancelButton() const { return mCancelButton.get(); }

    bool initWithFrame(pf::CGRect frame) override;
    // A touch that no button takes dismisses the menu.
    void touchesBegan(pf::UITouch& touch, pf::UIEvent* event) override;
    const char* className() const override { return "ZRSocialShareMenu"; }

private:
    void build();

    std::shared_ptr<pf::UIView> mBackgroundView;
    std::shared_ptr<pf::UIView> mLayoutView;
    pf::CGRect mLayoutFrame = pf::CGRectZero;
    std::weak_ptr<ZRSocialShareMenuDelegate> mDelegate;
    bool mForOtherUser = false;
    bool mDismissing = false;
    std::shared_ptr<pf::UIButton> mShareButtons[kTargetCount];
    std::shared_ptr<pf::UIButton> mAccessoryButton;
    std::shared_ptr<pf::UIButton> mCancelButton;
};
