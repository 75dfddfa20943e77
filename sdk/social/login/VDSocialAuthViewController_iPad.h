#pragma once

#include "sdk/social/login/VDSocialAuthBaseViewController.h"
#include "sdk/social/login/VDSocialAuthorizeView.h"

#include <memory>

// The pad form of the login page: a card of 550 by 640 points (640 by 550 in landscape), rounded when the theme's
// corner flag is set, that rises from below into the middle of the screen over the private window's shade.
class VDSocialAuthViewController_iPad : public VDSocialAuthBaseViewController, public VDSocialAuthorizeViewDelegate {
public:
    void loadView() override;
    void viewControllerWillShow() override;
    void viewControllerWillOnForeground() override;
    void viewControllerWillOnBackground() override;
    void willRotateToInterfaceOrientation(pf::UIInterfaceOrientation orientation, double duration) override;
    void userDidCancel() override { VDSocialAuthBaseViewController::userDidCancel(); }

    const std::shared_ptr<VDSocialAuthorizeView>& authView() const { return mAuthView; }
    const char* className() const override { return "VDSocialAuthViewController_iPad"; }

private:
    void placeAuthView(pf::CGFloat centerY);
    std::shared_ptr<VDSocialAuthorizeView> mAuthView;
};
