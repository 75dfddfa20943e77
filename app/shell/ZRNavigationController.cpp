#include "app/shell/ZRNavigationController.h"

#include "app/globals/ZRGlobals.h"

void ZRNavigationController::viewDidLoad() {
    pf::UINavigationController::viewDidLoad();
    navigationBar()->setTranslucent(true);
}

void ZRNavigationController::viewWillAppear(bool animated) {
    pf::UINavigationController::viewWillAppear(animated);
    pf::UIApplication::sharedApplication().setStatusBarStyle(preferredStatusBarStyle(), animated);
}

bool ZRNavigationController::shouldAutorotateToInterfaceOrientation(pf::UIInterfaceOrientation orientation) const {
    return orientation == pf::UIInterfaceOrientationPortrait;
}

unsigned ZRNavigationController::supportedInterfaceOrientations() const {
    return pf::UIInterfaceOrientationMaskPortrait;
}

pf::UIInterfaceOrientation ZRNavigationController::preferredInterfaceOrientationForPresentation() const {
    return pf::UIInterfaceOrientationPortrait;
}

pf::UIStatusBarStyle ZRNavigationController::preferredStatusBarStyle() const {
    return static_cast<pf::UIStatusBarStyle>(gStatusBarStyle);
}
