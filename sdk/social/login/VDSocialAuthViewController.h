#pragma once

#include "sdk/social/login/VDSocialAuthBaseViewController.h"
#include "sdk/social/login/VDSocialAuthorizeView.h"

#include <memory>

// The phone form of the login page: the framed web view covers the screen on a white page that slides up from the
// bottom edge while the private window fades in, and slides down and out when it closes.
class VDSocialAuthViewController : public VDSocialAuthBaseViewController, public VDSocialAuthorizeViewDelegate {
public:
    void loadView() override;
    void viewControllerWillShow() override;
    void viewControllerWillOnForeground() override;
    void viewControllerWillOnBackground() override;
    void userDidCancel() override { VDSocialAuthBaseViewController::userDidCancel(); }

    const std::shared_ptr<VDSocialAuthorizeView>& authView() const { return mAuthView; }
    const char* className() const override { return "VDSocialAuthViewController"; }

private:
    void placeAuthView(pf::CGFloat centerY);
    std::shared_ptr<VDSocialAuthorizeView> mAuthView;
};
