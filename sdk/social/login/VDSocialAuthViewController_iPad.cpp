/*
 * Shows the framed web view as a card on a clear background and moves it vertically through the
 * screen hooks. The card's size comes from its own layout pass, so these hooks depend on that pass
 * having run.
 */
#include "sdk/social/login/VDSocialAuthViewController_iPad.h"

#include "sdk/social/config/VDSocialConfig.h"

void VDSocialAuthViewController_iPad::loadView() {
    VDSocialAuthBaseViewController::loadView();
    auto view = this->view();
    mAuthView = VDSocialAuthorizeView::initWithWebView(webView());
    view->addSubview(mAuthView);
    auto self = std::static_pointer_cast<VDSocialAuthViewController_iPad>(selfRef());
    mAuthView->setDelegate(std::weak_ptr<VDSocialAuthorizeViewDelegate>(self));
    if (VDSocialConfig::currentConfig()->theme.boolValue(kVDSThemeCornerFlag)) {
        mAuthView->layer()->setCornerRadius(6);
    }
    // Makes the header and the web view follow the card's rounded corners instead of drawing past
    // them.
    mAuthView->setClipsToBounds(true);
    view->setBackgroundColor(pf::UIColor::clearColor());
    mAuthView->setNeedsLayout();
}

void VDSocialAuthViewController_iPad::placeAuthView(pf::CGFloat centerY) {
    mAuthView->setCenter(pf::CGPointMake(view()->bounds().size.width / 2, centerY));
}

void VDSocialAuthViewController_iPad::viewControllerWillShow() {
    // The card is created with zero size and gets its size in this pass, which also centers it, so
    // the placement must follow. In a view 1024 high, a card of 640 gets its center at 1344 and
    // its top edge at 1024.
    mAuthView->layoutIfNeeded();
    placeAuthView(view()->bounds().size.height + mAuthView->bounds().size.height / 2);
}

void VDSocialAuthViewController_iPad::viewControllerWillOnForeground() {
    placeAuthView(view()->bounds().size.height / 2);
}

void VDSocialAuthViewController_iPad::viewControllerWillOnBackground() {
    placeAuthView(view()->bounds().size.height + mAuthView->bounds().size.height / 2);
}

void VDSocialAuthViewController_iPad::willRotateToInterfaceOrientation(pf::UIInterfaceOrientation orientation,
                                                                       double duration) {
    VDSocialAuthBaseViewController::willRotateToInterfaceOrientation(orientation, duration);
    // The card's size depends on the orientation, so a turn needs a new layout pass.
    mAuthView->setNeedsLayout();
}
