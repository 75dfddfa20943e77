#include "widgets/controls/ZRTitleView.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/kit/UILabel.h"

namespace {

constexpr pf::CGFloat kBarWidth = 320;
// The room a title keeps from either end of its view (the bar's items beside it).
constexpr pf::CGFloat kItemGap = 8;

} // namespace

bool ZRTitleView::initWithFrame(pf::CGRect frame) {
    if (!pf::UIView::initWithFrame(frame)) {
        return false;
    }
    setBackgroundColor(pf::UIColor::clearColor());
    setClipsToBounds(true);
    mTitleLabel = pf::UIView::create<pf::UILabel>(pf::CGRectZero);
    mTitleLabel->setBackgroundColor(pf::UIColor::clearColor());
    mTitleLabel->setTextColor(pf::UIColor::whiteColor());
    mTitleLabel->setFont(pf::UIFont::boldSystemFontOfSize(19));
    mTitleLabel->setTextAlignment(pf::UITextAlignmentCenter);
    addSubview(mTitleLabel);
    return true;
}

std::string ZRTitleView::title() const {
    return mTitleLabel ? mTitleLabel->text() : std::string();
}

void ZRTitleView::setTitle(const std::string& title) {
    if (!mTitleLabel) {
        return;
    }
    mTitleLabel->setText(title);
    // The whole line's size, whatever width the former title left the label: layoutTitle() cuts it to the view.
    mLabelSize = mTitleLabel->sizeThatFits(pf::CGSizeZero);
    layoutTitle();
}

void ZRTitleView::setFrame(pf::CGRect frame) {
    pf::UIView::setFrame(frame);
    layoutTitle();
}

void ZRTitleView::layoutTitle() {
    if (!mTitleLabel) {
        return;
    }
    const pf::CGRect f = frame();
    const pf::CGFloat height = mLabelSize.height;
    pf::CGFloat width = mLabelSize.width, x = 0;
    if (width <= f.size.width) {
        x = std::max<pf::CGFloat>(std::trunc((kBarWidth - width) / 2 - f.origin.x), 0);
    } else {
        // Too long for the view: it ends in an ellipsis and keeps clear of the items beside it.
        width = std::max<pf::CGFloat>(f.size.width - 2 * kItemGap, 0);
        x = std::trunc((f.size.width - width) / 2);
    }
    const pf::CGFloat y = std::trunc((f.size.height - height) / 2);
    mTitleLabel->setFrame(pf::CGRectMake(x, y, width, height));
}
