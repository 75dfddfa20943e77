/*
 * Keeps one shared menu of titles and actions and offers those the first responder accepts.
 * Showing it takes a snapshot of the accepted items; placing, finding the item under a point and
 * choosing then work from that snapshot, so they agree while the menu is up. setMenuVisible wraps
 * each change of state in a will and a did notification. A choice hides the menu first and then
 * walks the responder chain until something performs the action.
 */
#include "platform/ui/kit/UIMenuController.h"

#include <algorithm>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/kit/MainThreadCheck.h"
#include "platform/ui/kit/UIResponder.h"
#include "platform/ui/kit/UIScreen.h"
#include "platform/ui/kit/UIView.h"

namespace pf {
namespace {

constexpr CGFloat kMenuHeight = 36;
constexpr CGFloat kMenuItemWidth = 60;
constexpr CGFloat kMenuArrow = 10;

} // namespace

std::shared_ptr<UIMenuController> UIMenuController::sharedMenuControllerRef() {
    static auto menu = std::make_shared<UIMenuController>();
    return menu;
}

UIMenuController& UIMenuController::sharedMenuController() {
    return *sharedMenuControllerRef();
}

void UIMenuController::setTargetRect(CGRect rect, const std::shared_ptr<UIView>& view) {
    mTargetRect = rect;
    mTargetView = view;
}

std::vector<UIMenuItem> UIMenuController::visibleItems() const {
    std::vector<UIMenuItem> out;
    auto responder = UIResponder::currentFirstResponderRef();
    if (!responder) {
        return out;
    }
    Id sender = self();
    for (const auto& item : mItems) {
        if (responder->canPerformAction(item.action, sender)) {
            out.push_back(item);
        }
    }
    return out;
}

void UIMenuController::post(const char* name) {
    NotificationCenter::defaultCenter().postNotification(name, self());
}

void UIMenuController::setMenuVisible(bool visible, bool) {
    // Asking for the present state posts nothing, so showing a menu that is already up does not
    // refresh its items.
    if (visible == mVisible) {
        return;
    }
    if (visible) {
        // The items are gathered before the notification goes out, so an observer that calls
        // setMenuItems there does not alter what this showing offers.
        auto items = visibleItems();
        if (items.empty()) {
            return; // nothing the first responder allows, or no first responder
        }
        post(UIMenuControllerWillShowMenuNotification);
        mShownItems = std::move(items);
        mVisible = true;
        UIKitNoteChange();
        post(UIMenuControllerDidShowMenuNotification);
        return;
    }
    post(UIMenuControllerWillHideMenuNotification);
    mVisible = false;
    mShownItems.clear();
    UIKitNoteChange();
    post(UIMenuControllerDidHideMenuNotification);
}

CGRect UIMenuController::menuFrame() const {
    CGRect screen = UIScreen::mainScreen().bounds();
    auto view = mTargetView.lock();
    // With no live target view the rectangle is taken as screen coordinates.
    CGRect target = view ? CGRectApplyAffineTransform(mTargetRect, view->transformToScreen()) : mTargetRect;
    size_t count = mVisible ? mShownItems.size() : visibleItems().size();
    CGFloat width = std::min(screen.size.width, CGFloat(count) * kMenuItemWidth);
    CGFloat x = target.origin.x + target.size.width / 2 - width / 2;
    // On a 320-wide screen three items make 180; a target at x 10, 40 wide, gives 10 + 20 - 90 =
    // -60, which becomes 0.
    x = std::clamp<CGFloat>(x, 0, std::max<CGFloat>(0, screen.size.width - width));
    CGFloat y = target.origin.y - kMenuArrow - kMenuHeight;
    // A target at y 60 and 30 high would put the menu at 60 - 10 - 36 = 14, so it goes below, at
    // 60 + 30 + 10 = 100.
    if (y < 20) {
        y = target.origin.y + target.size.height + kMenuArrow;
    }
    return CGRectMake(x, y, width, kMenuHeight);
}

bool UIMenuController::chooseItem(const std::string& title) {
    if (!mVisible) {
        return false;
    }
    auto it = std::find_if(mShownItems.begin(), mShownItems.end(),
                           [&](const UIMenuItem& item) { return item.title == title; });
    if (it == mShownItems.end()) {
        return false;
    }
    // Copied because hiding clears mShownItems, which leaves the iterator invalid.
    std::string action = it->action;
    auto keep = sharedMenuControllerRef();
    setMenuVisible(false);
    Id sender = self();
    // The first responder is read after hiding, since observers of the hide may have changed it.
    // The loop holds a shared reference to the responder it is asking.
    for (auto responder = UIResponder::currentFirstResponderRef(); responder;) {
        if (responder->performAction(action, sender)) {
            break;
        }
        UIResponder* next = responder->nextResponder();
        responder = next ? std::static_pointer_cast<UIResponder>(next->self()) : nullptr;
    }
    // True means an item was chosen, even if no responder performed its action.
    return true;
}

std::optional<std::string> UIMenuController::itemTitleAt(CGPoint screenPoint) const {
    const CGRect bar = menuFrame();
    if (!mVisible || mShownItems.empty() || !CGRectContainsPoint(bar, screenPoint)) {
        return std::nullopt;
    }
    // The items share the bar's width equally, side by side.
    const CGFloat slot = bar.size.width / static_cast<CGFloat>(mShownItems.size());
    // With a 180-wide bar and three items a slot is 60, so a point 130 from the left gives index
    // 2. The upper limit guards against rounding at the right edge.
    const auto index = std::min(mShownItems.size() - 1,
                                static_cast<std::size_t>(std::max<CGFloat>(0, (screenPoint.x - bar.origin.x) / slot)));
    return mShownItems[index].title;
}

void UIMenuController::firstResponderChanged() {
    auto& menu = sharedMenuController();
    if (menu.mVisible) {
        menu.setMenuVisible(false);
    }
}

// Unlike setMenuVisible(false), this posts no notifications and notes no screen change.
void UIMenuController::reset() {
    auto& menu = sharedMenuController();
    menu.mItems.clear();
    menu.mShownItems.clear();
    menu.mTargetRect = CGRectZero;
    menu.mTargetView.reset();
    menu.mVisible = false;
}

} // namespace pf
