#pragma once

#include "platform/ui/kit/UINavigationController.h"

// The navigation controller of the boot screens and the tabs: portrait only, a translucent bar, the app's
// status-bar style.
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

    const char* className() const override { return "ZRNavigationController"; }
};
