/*
 * Puts a place text over the theme picture, set against the right edge of the screen.
 * initWithFrame creates the label and its shadow with provisional frames, and layoutPlace then
 * fits both to the text; recordDidUpdate runs it again after the shared reload. The shadow is
 * added first so that the label is drawn above it.
 */
#include "social/usercenter/ZROtherUserCenterHeaderView.h"

#include <algorithm>

#include "app/globals/ZRGlobals.h"
#include "core/model/ZRUser.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/UIImageView.h"
#include "platform/ui/kit/UILabel.h"

bool ZROtherUserCenterHeaderView::initWithFrame(pf::CGRect frame, pf::CGFloat themeHeight,
                                                const std::shared_ptr<ZRViewController>& viewController,
                                                const std::shared_ptr<ZRUser>& user) {
    if (!ZRUserCenterHeaderView::initWithFrame(frame, themeHeight, viewController, user)) {
        return false;
    }
    auto shadow = pf::UIImage::imageNamed(kShadowImageName);
    mShadowView2 = pf::UIView::create<pf::UIImageView>(pf::CGRectMake(220, 40, 100, 32));
    if (shadow) {
        // The left 30 points of the picture keep their shape and the rest stretches, so the shadow
        // can take the width of the text.
        mShadowView2->setImage(shadow->resizableImageWithCapInsets(pf::UIEdgeInsets{0, 30, 0, 0}));
    }
    mContentView->addSubview(mShadowView2);

    mLBSLabel = pf::UIView::create<pf::UILabel>(pf::CGRectMake(220, 48, 100, 16));
    mLBSLabel->setBackgroundColor(gColorClear);
    mLBSLabel->setTextColor(gColorWhite);
    mLBSLabel->setFont(gFont13);
    mLBSLabel->setTextAlignment(pf::UITextAlignmentRight);
    mContentView->addSubview(mLBSLabel);
    layoutPlace();
    return true;
}

void ZROtherUserCenterHeaderView::recordDidUpdate(const std::shared_ptr<ZRRecord>& record) {
    ZRUserCenterHeaderView::recordDidUpdate(record);
    layoutPlace();
}

void ZROtherUserCenterHeaderView::layoutPlace() {
    // The shared initWithFrame attaches this header to the user before these two views are
    // created, so an update may find them missing.
    if (!mLBSLabel || !mShadowView2) {
        return;
    }
    const std::string text = mUser ? mUser->lbsInfoForDisplay() : std::string();
    mLBSLabel->setText(text);
    // Sized to the text alone: from a wide frame, so the current width does not wrap it.
    pf::CGRect frame = mLBSLabel->frame();
    mLBSLabel->setFrame(pf::CGRectMake(frame.origin.x, frame.origin.y, gScreenBounds.size.width, frame.size.height));
    mLBSLabel->sizeToFit();
    const pf::CGFloat width = mLBSLabel->frame().size.width;
    const pf::CGFloat x = gScreenBounds.size.width - width - 10;
    // At least 14 high, and as high as the text's line so that no descender is cut.
    const pf::CGFloat height = std::max<pf::CGFloat>(kPlaceTextHeight, mLBSLabel->frame().size.height);
    mLBSLabel->setFrame(pf::CGRectMake(x, frame.origin.y, width, height));
    // Ten points of shadow show on either side of the text: on a 320 wide screen a text 80 wide
    // sits at 230 to 310 and the shadow at 220 to 320.
    mShadowView2->setFrame(pf::CGRectMake(x - 10, 40, width + 20, 32));
    mShadowView2->setHidden(text.empty());
}
