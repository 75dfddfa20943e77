#pragma once

#include "platform/ui/kit/UINavigationController.h"

// The navigation controller of the boot screens and the tabs: portrait only, a translucent bar, the app's
// status-bar style.
//
// The system bar paints nothing of its own (UINavigationBar+BackgroundImage), yet the screens lay their views out
// under it (the whole screen is theirs, the page frame starts below the 64-point bar area), and a list that moves up
// (over a keyboard, or pulled) would show through the title and its buttons. So the bar carries a backdrop in the
// page colour beneath its items, from the top of the screen (under the status bar) to its bottom edge: whatever lies
// under the bar is hidden while the bar shows, on every screen, and goes with the bar when it is hidden.
class ZRNavigationController : public pf::UINavigationController {
public:
    template <class T = ZRNavigationController>
    static std::shared_ptr<T> createWithRootViewController(std::shared_ptr<pf::UIViewController> root) {
        return pf::UINavigationController::createWithRootViewController<T>(std::move(root));
    }

    void viewDidLoad() override;
    // The application's status-bar style becomes the app's, animated as the appearance is.
    void viewWillAppear(bool animated) override;

    bool shouldAutorotateToInterfaceOrientation(pf::UIInterfaceOrientation orientation) const override;
    bool shouldAutorotate() const override { return false; }
    unsigned supportedInterfaceOrientations() const override;
    pf::UIInterfaceOrientation preferredInterfaceOrientationForPresentation() const override;
    pf::UIStatusBarStyle preferredStatusBarStyle() const override;
    bool prefersStatusBarHidden() const override { return false; }

    // The bar's backdrop (beneath the bar's items, the bar's first subview).
    pf::UIView* barBackdrop() const { return mBarBackdrop.get(); }

    const char* className() const override { return "ZRNavigationController"; }

protected:
    // The base places the bar; the backdrop then reaches from the screen's top to the bar's bottom.
    void layoutContainer() override;

private:
    void layoutBarBackdrop();

    std::shared_ptr<pf::UIView> mBarBackdrop;
};
