#pragma once

#include "platform/ui/kit/UIAlertView.h"
#include "sdk/social/core/VDSocialBaseViewController.h"
#include "sdk/social/core/VDSocialResult.h"
#include "sdk/social/share/VDSocialShareMenuViewDelegate.h"
#include "sdk/social/share/VDSocialShareScreens.h"

#include <memory>
#include <string>
#include <vector>

namespace pf {
class Error;
class UIButton;
} // namespace pf
class VDSocialShareContent;

// What the four share menu screens have in common: the caller's block, the content, the entries, the menu view over a
// transparent button as large as the screen (a tap beside the menu cancels), the content's hand-over to the
// platform's share component, and the alerts for the failures the user can mend. The grid's hooks are the default:
// the menu rests on the bottom edge, slides up when shown and down when closed.
class VDSocialShareMenuScreen : public VDSocialBaseViewController,
                                public VDSocialShareMenu,
                                public VDSocialShareMenuViewDelegate,
                                public pf::UIAlertViewDelegate {
public:
    static constexpr const char* kAlertTitle = "提示";
    static constexpr const char* kMailURL = "mailto://";
    // The alert of a failure code the user can mend; empty for other codes.
    static std::string alertMessageForCode(long code);

    void loadView() override;
    void viewControllerWillShow() override;
    void viewControllerWillOnForeground() override;
    void viewControllerWillClose() override;
    void viewControllerWillOnBackground() override;
    void willRotateToInterfaceOrientation(pf::UIInterfaceOrientation orientation, double duration) override;

    // VDSocialShareMenu
    void show(bool animated, std::function<void()> completion) override {
        VDSocialBaseViewController::show(animated, std::move(completion));
    }
    void close(bool animated, std::function<void()> completion) override {
        VDSocialBaseViewController::close(animated, std::move(completion));
    }
    void changeToViewController(const std::shared_ptr<VDSocialBaseViewController>& next) override {
        VDSocialBaseViewController::changeToViewController(next);
    }

    // VDSocialShareMenuViewDelegate
    void shareMenuDidCancel() override;
    void selectPlatformWithShareType(const std::string& platform) override;
    // UIAlertViewDelegate
    void alertViewClickedButtonAtIndex(pf::UIAlertView& alertView, long buttonIndex) override;

    const VDSocialResult& callback() const { return mCallback; }
    const std::shared_ptr<pf::UIView>& menuView() const { return mMenuView; }
    const std::shared_ptr<VDSocialShareContent>& content() const { return mContent; }
    const std::vector<std::string>& supportPlatforms() const { return mSupportPlatforms; }
    const std::shared_ptr<pf::UIButton>& backCloseButton() const { return mBackCloseButton; }

protected:
    void setUp(const std::shared_ptr<VDSocialShareContent>& content, const std::vector<std::string>& platforms,
               VDSocialResult result);
    // The variant's menu view, its delegate set to this screen.
    virtual std::shared_ptr<pf::UIView> makeMenuView() = 0;
    // Whether loadView puts the menu view on the screen's view (the bubble presents itself later).
    virtual bool placesMenuViewInView() const { return true; }
    void centerMenuView(pf::CGFloat centerY);
    // What the component reported for the platform.
    void shareDidFinish(int status, const std::optional<std::string>& platform, const pf::Id& response,
                        const std::shared_ptr<pf::Error>& error);

    std::shared_ptr<pf::UIView> mMenuView;

private:
    VDSocialResult mCallback;
    std::shared_ptr<VDSocialShareContent> mContent;
    std::vector<std::string> mSupportPlatforms;
    std::shared_ptr<pf::UIButton> mBackCloseButton;
};
