/*
 * Makes the layer form of the pad menu, which sizes, centres and places itself anew on each layout
 * pass, so a pass after a turn picks the new orientation.
 */
#include "sdk/social/share/VDSocialShareMatrixMenuView_iPad_Layer.h"

#include "sdk/social/share/VDSocialShareMenuStyle.h"

std::shared_ptr<VDSocialShareMatrixMenuView_iPad_Layer>
VDSocialShareMatrixMenuView_iPad_Layer::initWithSupportPlatforms(const std::vector<std::string>& keys) {
    auto view = pf::UIView::create<VDSocialShareMatrixMenuView_iPad_Layer>(pf::CGRectZero);
    view->build(keys, false);
    return view;
}

void VDSocialShareMatrixMenuView_iPad_Layer::layoutSubviews() {
    UIView::layoutSubviews();
    const pf::CGFloat height = menuHeight();
    // The bounds come before the parts, since placing them reads the width and height set here.
    setBounds(pf::CGRectMake(0, 0, kWidth, height));
    if (pf::UIView* parent = superview()) {
        const pf::CGSize outer = parent->bounds().size;
        setCenter(pf::CGPointMake(outer.width / 2, outer.height / 2 + 0.5f));
    }
    if (VDSocialShareMenuStyle::isLandscape()) {
        setHorizontalFrame();
    } else {
        setVerticalFrame();
    }
}
