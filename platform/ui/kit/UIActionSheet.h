#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/kit/UIChoiceView.h"

namespace pf {

class UIActionSheet;
class UILabel;

// The sheet's delegate (not retained); every call is optional.
class UIActionSheetDelegate {
public:
    virtual ~UIActionSheetDelegate() = default;
    virtual void willPresentActionSheet(UIActionSheet&) {}
    virtual void didPresentActionSheet(UIActionSheet&) {}
    virtual void actionSheetClickedButtonAtIndex(UIActionSheet&, long) {}
    virtual void actionSheetWillDismissWithButtonIndex(UIActionSheet&, long) {}
    virtual void actionSheetDidDismissWithButtonIndex(UIActionSheet&, long) {}
};

enum UIActionSheetStyle : int {
    UIActionSheetStyleAutomatic = -1,
    UIActionSheetStyleDefault = 0,
    UIActionSheetStyleBlackTranslucent = 2,
    UIActionSheetStyleBlackOpaque = 1,
};

// A list of choices sliding up from the bottom of a view. Button indexes: the destructive button first, then the
// other buttons in order, the cancel button last; addButtonWithTitle appends.
//
// showInView(view) lays the sheet over the whole view (a dimming cover, black at 40 %, with the buttons on a panel
// at its bottom, which rises from the view's bottom edge in 0.3 s, its buttons live meanwhile), kept alive while it
// shows; willPresent, then didPresent. A tap on a button reports clicked, then dismisses with its index:
// willDismiss at once, then on the next pass the sheet leaves its view and didDismiss is called.
// dismissWithClickedButtonIndex from code does the same without clicked (UIChoiceView).
class UIActionSheet : public UIChoiceView {
public:
    static std::shared_ptr<UIActionSheet> createWithTitle(const std::string& title,
                                                          std::weak_ptr<UIActionSheetDelegate> delegate,
                                                          std::optional<std::string> cancelButtonTitle,
                                                          std::optional<std::string> destructiveButtonTitle,
                                                          const std::vector<std::string>& otherButtonTitles = {});
    virtual bool initWithTitle(const std::string& title, std::weak_ptr<UIActionSheetDelegate> delegate,
                               std::optional<std::string> cancelButtonTitle,
                               std::optional<std::string> destructiveButtonTitle,
                               const std::vector<std::string>& otherButtonTitles);

    const std::string& title() const { return mTitle; }
    void setTitle(const std::string& title);
    std::shared_ptr<UIActionSheetDelegate> delegate() const { return mDelegate.lock(); }
    void setDelegate(std::weak_ptr<UIActionSheetDelegate> delegate) { mDelegate = std::move(delegate); }
    UIActionSheetStyle actionSheetStyle() const { return mStyle; }
    void setActionSheetStyle(UIActionSheetStyle style) { mStyle = style; }

    long destructiveButtonIndex() const { return mDestructiveIndex; }
    void setDestructiveButtonIndex(long index) { mDestructiveIndex = index; }

    void showInView(const std::shared_ptr<UIView>& view);

    // The sheet shown last (null when none).
    static std::shared_ptr<UIActionSheet> frontSheet();
    static bool hasPendingDismissal();
    static void reset();

    void layoutSubviews() override;
    const char* className() const override { return "UIActionSheet"; }
    std::string description() const override;

protected:
    Shown& shown() const override;
    UIView& buttonParent() override { return *mPanel; }
    void reportClicked(long index) override;
    void reportWillDismiss(long index) override;
    void endDismissal(long index) override;

private:
    // The sheets that show.
    static Shown& sheets();
    CGFloat panelHeight() const;

    std::string mTitle;
    std::weak_ptr<UIActionSheetDelegate> mDelegate;
    UIActionSheetStyle mStyle = UIActionSheetStyleAutomatic;
    std::shared_ptr<UIView> mPanel;
    std::shared_ptr<UILabel> mTitleLabel;
};

} // namespace pf
