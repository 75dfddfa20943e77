/*
 * Shows the share menu in a bubble that points at a given view. makeMenuView() wraps the menu
 * content in the bubble, and the screen later reaches it again through popTip(). Presenting is
 * separate from creating: the bubble appears when the screen comes to the foreground and goes when
 * it leaves. A turn between portrait and landscape takes it down beforehand and presents it again
 * afterwards, so that it is placed for the new layout.
 */
#include "sdk/social/share/VDSocialShareMatrixMenuViewController_iPad_Direct.h"

#include "platform/ui/kit/UIButton.h"
#include "sdk/social/config/VDSocialConfig.h"
#include "sdk/social/share/VDSocialPopTip.h"
#include "sdk/social/share/VDSocialShareMatrixMenuView_iPad_Direct.h"
#include "sdk/social/share/VDSocialShareMenuStyle.h"

std::shared_ptr<VDSocialShareMatrixMenuViewController_iPad_Direct>
VDSocialShareMatrixMenuViewController_iPad_Direct::initWithShareContent(
    const std::shared_ptr<VDSocialShareContent>& content, const std::vector<std::string>& supportPlatforms,
    const std::shared_ptr<pf::UIView>& targetView, VDSocialResult result) {
    auto screen = pf::UIViewController::create<VDSocialShareMatrixMenuViewController_iPad_Direct>();
    if (screen) {
        screen->setUp(content, supportPlatforms, std::move(result));
        // Kept as a weak reference, so the screen doesn't prolong the life of the view it points
        // at; presentBubble() has to lock it each time.
        screen->mTargetView = targetView;
    }
    return screen;
}

// Gives nullptr while there is no menu view or if it isn't a bubble, which is why the callers test
// the result.
std::shared_ptr<VDSocialPopTip> VDSocialShareMatrixMenuViewController_iPad_Direct::popTip() const {
    return std::dynamic_pointer_cast<VDSocialPopTip>(mMenuView);
}

std::shared_ptr<pf::UIView> VDSocialShareMatrixMenuViewController_iPad_Direct::makeMenuView() {
    auto content = VDSocialShareMatrixMenuView_iPad_Direct::initWithSupportPlatforms(supportPlatforms());
    auto bubble = VDSocialPopTip::initWithCustomView(content);
    if (VDSocialShareMenuStyle::isDark(VDSocialShareMenuStyle::current())) {
        bubble->setBackgroundColor(VDSocialShareMenuStyle::grey(26, 0.82f));
        bubble->setBorderColor(VDSocialShareMenuStyle::grey(38));
    } else {
        bubble->setBackgroundColor(pf::UIColor::colorWithWhite(1, 0.97f));
        bubble->setBorderColor(pf::UIColor::colorWithWhite(1, 0.97f));
    }
    bubble->setDisableTapToDismiss(true);
    bubble->setCornerRadius(VDSocialConfig::currentConfig()->theme.boolValue(kVDSThemeCornerFlag) ? 8 : 0);
    // The content is the delegate's source, not the bubble around it, because the choices are made
    // in the content.
    content->setDelegate(std::weak_ptr<VDSocialShareMenuViewDelegate>(
        std::static_pointer_cast<VDSocialShareMatrixMenuViewController_iPad_Direct>(selfRef())));
    return bubble;
}

// Does nothing unless the bubble, the target view and the back close button all exist; the target
// may have gone since the screen was made.
void VDSocialShareMatrixMenuViewController_iPad_Direct::presentBubble() {
    auto bubble = popTip();
    auto target = mTargetView.lock();
    if (bubble && target && backCloseButton()) {
        bubble->presentPointingAtView(target, backCloseButton(), true);
    }
}

void VDSocialShareMatrixMenuViewController_iPad_Direct::viewControllerWillOnForeground() {
    presentBubble();
}

void VDSocialShareMatrixMenuViewController_iPad_Direct::viewControllerWillOnBackground() {
    if (auto bubble = popTip()) {
        // Dismissed without animation, so nothing is left moving while the screen goes away.
        bubble->dismissAnimated(false);
    }
}

void VDSocialShareMatrixMenuViewController_iPad_Direct::willRotateToInterfaceOrientation(
    pf::UIInterfaceOrientation orientation, double duration) {
    VDSocialBaseViewController::willRotateToInterfaceOrientation(orientation, duration);
    // Here interfaceOrientation() is still the old one. A turn from portrait to upside-down
    // portrait keeps the shape, so the bubble stays up.
    if (pf::UIInterfaceOrientationIsLandscape(orientation) !=
        pf::UIInterfaceOrientationIsLandscape(interfaceOrientation())) {
        if (auto bubble = popTip()) {
            bubble->dismissAnimated(false);
        }
    }
}

void VDSocialShareMatrixMenuViewController_iPad_Direct::didRotateFromInterfaceOrientation(
    pf::UIInterfaceOrientation fromOrientation) {
    VDSocialBaseViewController::didRotateFromInterfaceOrientation(fromOrientation);
    // Now interfaceOrientation() is the new one, so the comparison picks the same turns as before
    // the rotation and a dismissed bubble is presented again.
    if (pf::UIInterfaceOrientationIsLandscape(fromOrientation) !=
        pf::UIInterfaceOrientationIsLandscape(interfaceOrientation())) {
        presentBubble();
    }
}
