#pragma once

#include <functional>
#include <memory>

namespace pf {
class UIView;
class UIViewController;
} // namespace pf

// Back buttons and dismissal for every view controller.
namespace UIViewController_ZR {

// The root of a navigation controller dismisses the whole navigation controller (animated); any other level pops
// one (animated).
void backToPreviousPage(pf::UIViewController& controller);
// The navigation item's left button becomes the back button ("buttons/back.png", "buttons/back_h.png") that calls
// backToPreviousPage on the controller.
void loadBackBarButtonItem(pf::UIViewController& controller);
// The same back button running the action instead (a screen that asks before it goes).
void loadBackBarButtonItem(pf::UIViewController& controller, std::function<void()> action);
// Dismisses, without animation, what the controller presents, the innermost presented controller first.
void dismissPresentedViewControllerRecursively(pf::UIViewController& controller);
// Where the controller's action sheets show: the view of its tab bar controller, else (outside a tab) of its
// navigation controller, else its own view.
std::shared_ptr<pf::UIView> actionSheetHostView(pf::UIViewController& controller);

} // namespace UIViewController_ZR
