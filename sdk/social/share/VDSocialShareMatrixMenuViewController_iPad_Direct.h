#pragma once

#include "sdk/social/share/VDSocialShareMenuScreen.h"

class VDSocialPopTip;

// The pad menu in a bubble pointing at a view of the caller's. The bubble comes and goes by itself (the screen is
// shown without animation); a turn between portrait and landscape takes it away and presents it again.
class VDSocialShareMatrixMenuViewController_iPad_Direct : public VDSocialShareMenuScreen {
public:
    // initWithShareContent:supportPlatforms:targetView:result:
    static std::shared_ptr<VDSocialShareMatrixMenuViewController_iPad_Direct>
    initWithShareContent(const std::shared_ptr<VDSocialShareContent>& content,
                         const std::vector<std::string>& supportPlatforms,
                         const std::shared_ptr<pf::UIView>& targetView, VDSocialResult result);
    void viewControllerWillShow() override {}
    void viewControllerWillOnForeground() override;
    void viewControllerWillOnBackground() override;
    void willRotateToInterfaceOrientation(pf::UIInterfaceOrientation orientation, double duration) override;
    void didRotateFromInterfaceOrientation(pf::UIInterfaceOrientation fromOrientation) override;

    std::shared_ptr<pf::UIView> targetView() const { return mTargetView.lock(); }
    std::shared_ptr<VDSocialPopTip> popTip() const;
    const char* className() const override { return "VDSocialShareMatrixMenuViewController_iPad_Direct"; }

protected:
    std::shared_ptr<pf::UIView> makeMenuView() override;
    bool placesMenuViewInView() const override { return false; }

private:
    void presentBubble();
    std::weak_ptr<pf::UIView> mTargetView;
};
