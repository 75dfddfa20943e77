/*
 * Stores the progress and leaves the fill's width to layoutSubviews, which works it out anew from
 * the current bounds at each layout.
 */
#include "widgets/controls/KMProgressBar.h"

#include <cmath>

#include "app/globals/ZRGlobals.h"

bool KMProgressBar::initWithFrame(pf::CGRect frame) {
    if (!pf::UIView::initWithFrame(frame)) {
        return false;
    }
    setBackgroundColor(pf::UIColor::whiteColor());
    layer()->setMasksToBounds(true);
    layer()->setCornerRadius(5);
    mInternalProgressView = pf::UIView::create(pf::CGRectZero);
    mInternalProgressView->setBackgroundColor(gColorAccent);
    addSubview(mInternalProgressView);
    return true;
}

void KMProgressBar::setProgress(float progress) {
    // NaN is unequal even to itself, so it is replaced before the equality test that drops
    // repeated values.
    if (std::isnan(progress)) {
        progress = 0;
    }
    if (progress == mProgress) {
        return;
    }
    mProgress = progress;
    setNeedsLayout();
}

void KMProgressBar::layoutSubviews() {
    const pf::CGSize size = bounds().size;
    pf::CGFloat width = size.width * mProgress;
    // The negated test also catches NaN, which an infinite progress gives in a bar of zero width.
    if (!(width > 0)) {
        width = 0;
    } else if (!std::isfinite(width)) {
        width = size.width; // as full as the clip shows
    }
    mInternalProgressView->setFrame(pf::CGRectMake(0, 0, width, size.height));
}
