/*
 * Makes the bubble's menu in one go, with its size and parts fixed at creation.
 */
#include "sdk/social/share/VDSocialShareMatrixMenuView_iPad_Direct.h"

#include "sdk/social/share/VDSocialShareMenuStyle.h"

std::shared_ptr<VDSocialShareMatrixMenuView_iPad_Direct>
VDSocialShareMatrixMenuView_iPad_Direct::initWithSupportPlatforms(const std::vector<std::string>& keys) {
    auto view = pf::UIView::create<VDSocialShareMatrixMenuView_iPad_Direct>(pf::CGRectZero);
    view->build(keys, true);
    // Needs the keys from build for the height and must precede the placing, which reads the
    // bounds: 5 keys give 219.
    view->setFrame(pf::CGRectMake(0, 0, kWidth, view->menuHeight()));
    if (VDSocialShareMenuStyle::isLandscape()) {
        view->setHorizontalFrame();
    } else {
        view->setVerticalFrame();
    }
    return view;
}
