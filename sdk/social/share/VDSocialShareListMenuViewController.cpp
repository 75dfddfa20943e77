/*
 * Supplies the list form of the share menu to the common menu screen: the factory passes the
 * share's data to setUp(), and makeMenuView() builds the list with the screen as its delegate.
 */
#include "sdk/social/share/VDSocialShareListMenuViewController.h"

#include "sdk/social/share/VDSocialShareListMenuView.h"

std::shared_ptr<VDSocialShareListMenuViewController>
VDSocialShareListMenuViewController::initWithShareContent(const std::shared_ptr<VDSocialShareContent>& content,
                                                          const std::vector<std::string>& supportPlatforms,
                                                          VDSocialResult result) {
    auto screen = pf::UIViewController::create<VDSocialShareListMenuViewController>();
    // A failed creation is returned as nullptr, and the result callback is then never stored.
    if (screen) {
        screen->setUp(content, supportPlatforms, std::move(result));
    }
    return screen;
}

std::shared_ptr<pf::UIView> VDSocialShareListMenuViewController::makeMenuView() {
    auto menu = VDSocialShareListMenuView::initWithSupportPlatforms(supportPlatforms());
    // The view holds its delegate weakly, so the menu doesn't keep its own screen alive.
    menu->setDelegate(std::weak_ptr<VDSocialShareMenuViewDelegate>(
        std::static_pointer_cast<VDSocialShareListMenuViewController>(selfRef())));
    return menu;
}
