#pragma once

namespace pf {
class UIViewController;
}

// Back buttons and dismissal for every view controller.
namespace UIViewController_ZR {

// The root of a navigation controller dismisses the whole navigation controller (animated); any other level pops
// one (animated).
void backToPreviousPage(pf::UIViewController& controller);
// The navigation item's left button becomes the back button ("buttons/back.png", "buttons/back_h.png") that calls
// backToPreviousPage on the controller.
void loadBackBarButtonItem(pf::UIViewController& controller);
// Dismisses, without animation, what the controller presents, the innermost presented controller first.
void dismissPresentedViewControllerRecursively(pf::UIViewController& controller);

} // namespace UIViewController_ZR
