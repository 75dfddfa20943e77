/*
 * Supplies the grid form of the share menu to the common menu screen: the factory passes the
 * share's data to setUp(), and makeMenuView() builds the grid with the screen as its delegate.
 */
#include "sdk/social/share/VDSocialShareMatrixMenuViewController.h"

#include "sdk/social/share/VDSocialShareMatrixMenuView.h"

std::shared_ptr<VDSocialShareMatrixMenuViewController>
VDSocialShareMatrixMenuViewController::initWithShareContent(const std::shared_ptr<VDSocialShareContent>& content,
                                                            const std::vector<std::string>& supportPlatforms,
                                                            VDSocialResult result) {
    auto screen = pf::UIViewController::create<VDSocialShareMatrixMenuViewController>();
    // When creation fails, setUp() is skipped and the caller gets nullptr.
    if (screen) {
        screen->setUp(content, supportPlatforms, std::move(result));
    }
    return screen;
}

std::shared_ptr<pf::UIView> VDSocialShareMatrixMenuViewController::makeMenuView() {
    auto menu = VDSocialShareMatrixMenuView::initWithSupportPlatforms(supportPlatforms());
    // Held weakly by the grid, so that menu and screen don't own each other.
    menu->setDelegate(std::weak_ptr<VDSocialShareMenuViewDelegate>(
        std::static_pointer_cast<VDSocialShareMatrixMenuViewController>(selfRef())));
    return menu;
}
