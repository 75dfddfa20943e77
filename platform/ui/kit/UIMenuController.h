#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Object.h"
#include "platform/ui/base/CGGeometry.h"

namespace pf {

class UIView;

inline constexpr const char* UIMenuControllerWillShowMenuNotification = "UIMenuControllerWillShowMenuNotification";
inline constexpr const char* UIMenuControllerDidShowMenuNotification = "UIMenuControllerDidShowMenuNotification";
inline constexpr const char* UIMenuControllerWillHideMenuNotification = "UIMenuControllerWillHideMenuNotification";
inline constexpr const char* UIMenuControllerDidHideMenuNotification = "UIMenuControllerDidHideMenuNotification";

// A menu item: a title and the action (a selector name such as "onCopy:") sent to the first responder.
struct UIMenuItem {
    std::string title;
    std::string action;
    bool operator==(const UIMenuItem&) const = default;
};

// The edit menu, one per application. It offers those of its items whose action the first responder allows
// (canPerformAction(action, menu controller)), pointing at a target rectangle of a view. Showing it needs a first
// responder and at least one allowed item; a chosen item hides the menu, then its action is performed by the first
// responder (or the first responder up its chain that handles it). The menu hides when the first responder changes.
// Showing or hiding it is a change of what the screen shows (a display draws it anew). A finger on the screen picks
// the item under it (touch delivery), and a touch elsewhere hides the menu.
class UIMenuController : public Object {
public:
    static UIMenuController& sharedMenuController();
    static std::shared_ptr<UIMenuController> sharedMenuControllerRef();

    const std::vector<UIMenuItem>& menuItems() const { return mItems; }
    void setMenuItems(std::vector<UIMenuItem> items) { mItems = std::move(items); }
    // The rectangle in the view's bounds (the view is not retained).
    void setTargetRect(CGRect rect, const std::shared_ptr<UIView>& view);
    CGRect targetRect() const { return mTargetRect; }
    std::shared_ptr<UIView> targetView() const { return mTargetView.lock(); }

    bool isMenuVisible() const { return mVisible; }
    void setMenuVisible(bool visible, bool animated = false);
    // The items offered now (to the current first responder).
    std::vector<UIMenuItem> visibleItems() const;
    // Where the menu shows on the screen: above the target rectangle (below it when there is no room), 36 high,
    // 60 points per offered item, kept on the screen.
    CGRect menuFrame() const;
    // A tap on the offered item of that title: hides the menu, then performs the action. Answers whether an item
    // was chosen.
    bool chooseItem(const std::string& title);
    // The title of the offered item under a point of the screen while the menu shows; none elsewhere.
    std::optional<std::string> itemTitleAt(CGPoint screenPoint) const;

    // Called when the first responder changes: a showing menu hides.
    static void firstResponderChanged();
    // Hidden, no items, no target (tests).
    static void reset();

    const char* className() const override { return "UIMenuController"; }

private:
    void post(const char* name);

    std::vector<UIMenuItem> mItems;
    CGRect mTargetRect = CGRectZero;
    std::weak_ptr<UIView> mTargetView;
    bool mVisible = false;
    std::vector<UIMenuItem> mShownItems;
};

} // namespace pf
