/*
 * Puts an opaque-to-the-eye layer in the page colour under the navigation bar's items and holds
 * the app to portrait. viewDidLoad() creates the layer, and each container layout fits it to the
 * bar again.
 */
#include "app/shell/ZRNavigationController.h"

#include "app/globals/ZRGlobals.h"

void ZRNavigationController::viewDidLoad() {
    pf::UINavigationController::viewDidLoad();
    navigationBar()->setTranslucent(true);
    // Should the view load again, the same backdrop is reused and put back at the bottom.
    if (!mBarBackdrop) {
        mBarBackdrop = pf::UIView::create(pf::CGRectZero);
        mBarBackdrop->setBackgroundColor(gColorBackground);
        // The backdrop is only painted; it must not take touches meant for the bar.
        mBarBackdrop->setUserInteractionEnabled(false);
        mBarBackdrop->setAutoresizingMask(pf::UIViewAutoresizingFlexibleWidth | pf::UIViewAutoresizingFlexibleHeight);
    }
    navigationBar()->insertSubviewAtIndex(mBarBackdrop, 0);
    layoutBarBackdrop();
}

void ZRNavigationController::layoutContainer() {
    // The base goes first because the backdrop is measured from the bar's frame.
    pf::UINavigationController::layoutContainer();
    layoutBarBackdrop();
}

void ZRNavigationController::layoutBarBackdrop() {
    if (!mBarBackdrop) {
        return;
    }
    // In the bar's coordinates: from the screen's top (the bar stands below the status bar) to the bar's bottom.
    const pf::CGRect bar = navigationBar()->frame();
    // A bar at y 20 and 44 high gives y -20 and height 64.
    mBarBackdrop->setFrame(pf::CGRectMake(0, -bar.origin.y, bar.size.width, bar.origin.y + bar.size.height));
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
