#include "app/shell/KMTabBar.h"

#include "app/globals/ZRGlobals.h"
#include "app/shell/UITabBar+ZR.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/UIImageView.h"
#include "platform/ui/kit/UITouch.h"

namespace {

constexpr pf::CGFloat kItemCentreY = 25;
constexpr pf::CGFloat kLineWidth = 60;
constexpr pf::CGFloat kLineHeight = 2;
constexpr pf::CGFloat kLineTop = 47;

constexpr const char* kItemImages[3][2] = {
    {"tabs/nav_icon_home_1.png", "tabs/nav_icon_home_2.png"},
    {"tabs/nav_icon_me_1.png", "tabs/nav_icon_me_2.png"},
    {"tabs/nav_icon_shoot_1.png", "tabs/nav_icon_shoot_2.png"},
};

} // namespace

bool KMTabBar::initWithFrame(pf::CGRect frame) {
    if (!pf::UIView::initWithFrame(frame)) {
        return false;
    }
    setTag(UITabBar_ZR::kFrontViewTag);
    setBackgroundColor(gColorSeparator);
    setUserInteractionEnabled(true);
    setClipsToBounds(true);

    const pf::CGFloat screenWidth = gScreenBounds.size.width;
    mOtherItemWidth = screenWidth > kShootWidth ? static_cast<unsigned long>((screenWidth - kShootWidth) * 0.5) : 0;
    const unsigned long w = mOtherItemWidth;
    const pf::CGPoint centres[3] = {
        pf::CGPointMake(pf::CGFloat(w / 2), kItemCentreY),
        pf::CGPointMake(pf::CGFloat(w / 2 + w) + kShootWidth, kItemCentreY),
        pf::CGPointMake(pf::CGFloat(w) + kShootWidth / 2, kItemCentreY),
    };
    for (unsigned i = 0; i < 3; ++i) {
        auto view = pf::UIImageView::createWithImage(pf::UIImage::imageNamed(kItemImages[i][0]));
        view->setHighlightedImage(pf::UIImage::imageNamed(kItemImages[i][1]));
        view->setCenter(centres[i]);
        addSubview(view);
        mItemViews[i] = std::move(view);
    }
    mItemViews[kHomeIndex]->setHighlighted(true);
    mSelectedIndex = kHomeIndex;

    mSelectionLineView = pf::UIView::create(pf::CGRectMake(
        pf::CGFloat((w - static_cast<unsigned long>(kLineWidth)) / 2), kLineTop, kLineWidth, kLineHeight));
    if (w < kLineWidth) {
        mSelectionLineView->setFrame(pf::CGRectMake(0, kLineTop, kLineWidth, kLineHeight));
    }
    mSelectionLineView->setBackgroundColor(gColorAccent);
    addSubview(mSelectionLineView);
    return true;
}

void KMTabBar::updateStateWithNewIndex(unsigned index) {
    if (auto* old = itemView(mSelectedIndex)) {
        old->setHighlighted(false);
    }
    mSelectedIndex = index;
    if (auto* selected = itemView(index)) {
        selected->setHighlighted(true);
    }
    const unsigned long w = mOtherItemWidth;
    if (index == kHomeIndex) {
        mSelectionLineView->setCenter(pf::CGPointMake(pf::CGFloat(w / 2), kLineTop));
    } else if (index == kMeIndex) {
        mSelectionLineView->setCenter(pf::CGPointMake(pf::CGFloat(w / 2 + w) + kShootWidth, kLineTop));
    }
}

void KMTabBar::setSelectedIndex(unsigned index) {
    if (index <= kMeIndex && index != mSelectedIndex) {
        updateStateWithNewIndex(index);
    }
}

void KMTabBar::touchesBegan(pf::UITouch& touch, pf::UIEvent*) {
    auto keep = self();
    const pf::CGFloat x = touch.locationInView(this).x;
    const auto w = pf::CGFloat(mOtherItemWidth);
    unsigned index;
    if (x < w) {
        index = kHomeIndex;
    } else if (x <= w + kShootWidth) {
        if (auto delegate = mDelegate.lock()) {
            delegate->tabBarDidSelectShootItem(*this);
        }
        return;
    } else {
        index = kMeIndex;
    }
    if (index != mSelectedIndex) {
        updateStateWithNewIndex(index);
        if (auto delegate = mDelegate.lock()) {
            delegate->tabBarDidSelectItemAtIndex(*this, index);
        }
    }
}
