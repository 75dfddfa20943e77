/*
 * Builds the layer form of the pad menu screen: the shared screen code loads the view and asks
 * makeMenuView for the menu, and this class then styles it and chooses where it comes to rest.
 */
#include "sdk/social/share/VDSocialShareMatrixMenuViewController_iPad_Layer.h"

#include "sdk/social/config/VDSocialConfig.h"
#include "sdk/social/share/VDSocialShareMatrixMenuView_iPad_Layer.h"

std::shared_ptr<VDSocialShareMatrixMenuViewController_iPad_Layer>
VDSocialShareMatrixMenuViewController_iPad_Layer::initWithShareContent(
    const std::shared_ptr<VDSocialShareContent>& content, const std::vector<std::string>& supportPlatforms,
    VDSocialResult result) {
    auto screen = pf::UIViewController::create<VDSocialShareMatrixMenuViewController_iPad_Layer>();
    if (screen) {
        screen->setUp(content, supportPlatforms, std::move(result));
    }
    return screen;
}

std::shared_ptr<pf::UIView> VDSocialShareMatrixMenuViewController_iPad_Layer::makeMenuView() {
    auto menu = VDSocialShareMatrixMenuView_iPad_Layer::initWithSupportPlatforms(supportPlatforms());
    // The menu gets only a weak reference to this screen, so screen and menu do not keep each
    // other alive.
    menu->setDelegate(std::weak_ptr<VDSocialShareMenuViewDelegate>(
        std::static_pointer_cast<VDSocialShareMatrixMenuViewController_iPad_Layer>(selfRef())));
    return menu;
}

void VDSocialShareMatrixMenuViewController_iPad_Layer::loadView() {
    // The base call must come first, because it is what fills mMenuView.
    VDSocialShareMenuScreen::loadView();
    if (VDSocialConfig::currentConfig()->theme.boolValue(kVDSThemeCornerFlag)) {
        mMenuView->layer()->setCornerRadius(8);
    }
    mMenuView->setClipsToBounds(true);
}

void VDSocialShareMatrixMenuViewController_iPad_Layer::viewControllerWillOnForeground() {
    // The same extra half point as in the menu's own layoutSubviews, so a later layout pass leaves
    // the menu where it is: in a view 1024 high both give 512.5.
    centerMenuView(view()->bounds().size.height / 2 + 0.5f);
}
