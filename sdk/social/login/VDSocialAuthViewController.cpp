/*
 * Lays the framed web view over the whole screen view and moves it up and down through the screen
 * hooks. The hooks change nothing but the frame's center: it waits below the bottom edge, comes up
 * flush with that edge, and returns below it on the way out.
 */
#include "sdk/social/login/VDSocialAuthViewController.h"

void VDSocialAuthViewController::loadView() {
    VDSocialAuthBaseViewController::loadView();
    auto view = this->view();
    mAuthView = VDSocialAuthorizeView::initWithWebView(webView());
    view->addSubview(mAuthView);
    auto self = std::static_pointer_cast<VDSocialAuthViewController>(selfRef());
    // The page owns the frame, so the frame refers back weakly; a strong pointer would keep both
    // alive.
    mAuthView->setDelegate(std::weak_ptr<VDSocialAuthorizeViewDelegate>(self));
    view->setBackgroundColor(pf::UIColor::whiteColor());
    mAuthView->setBounds(view->bounds());
    const pf::CGSize size = mAuthView->bounds().size;
    mAuthView->setCenter(pf::CGPointMake(size.width / 2, view->bounds().size.height - size.height / 2));
    mAuthView->setAutoresizingMask(pf::UIViewAutoresizingFlexibleWidth | pf::UIViewAutoresizingFlexibleHeight);
}

void VDSocialAuthViewController::placeAuthView(pf::CGFloat centerY) {
    mAuthView->setCenter(pf::CGPointMake(mAuthView->bounds().size.width / 2, centerY));
}

void VDSocialAuthViewController::viewControllerWillShow() {
    const pf::CGFloat V = view()->bounds().size.height;
    // With a view and a frame both 480 high the center goes to 720, which puts the frame's top
    // edge at 480, just out of sight.
    placeAuthView(V + mAuthView->bounds().size.height / 2);
}

void VDSocialAuthViewController::viewControllerWillOnForeground() {
    const pf::CGFloat V = view()->bounds().size.height;
    placeAuthView(V - mAuthView->bounds().size.height / 2);
}

void VDSocialAuthViewController::viewControllerWillOnBackground() {
    const pf::CGFloat V = view()->bounds().size.height;
    placeAuthView(V + mAuthView->bounds().size.height / 2);
}
