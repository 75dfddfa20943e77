/*
 * Shows the platforms as a paged grid of buttons in a panel at the bottom of the superview, and
 * reports a chosen key or a cancel to a weakly held delegate. build() makes the parts and one
 * button per key, with the key's index stored in the button's tag; selectPlatform() turns the tag
 * back into a key. layoutSubviews() works out the height from the entry count and orientation, and
 * placeParts() then sets the frames. Both do their own row arithmetic and have to agree, and
 * scrolling feeds back into the page dots.
 */
#include "sdk/social/share/VDSocialShareMatrixMenuView.h"

#include "platform/ui/kit/UIButton.h"
#include "platform/ui/kit/UILabel.h"
#include "sdk/social/share/VDSocialPageControl.h"
#include "sdk/social/share/VDSocialShareMenuStyle.h"

#include <algorithm>
#include <cmath>

namespace {

using Style = VDSocialShareMenuStyle;

// Rounds up to whole pages of 12: 12 entries give 23 / 12 = 1, 13 give 24 / 12 = 2, and none give
// 0.
long pagesFor(long entries) {
    return (entries + 11) / 12;
}

} // namespace

std::shared_ptr<VDSocialShareMatrixMenuView>
VDSocialShareMatrixMenuView::initWithSupportPlatforms(const std::vector<std::string>& keys) {
    auto view = pf::UIView::create<VDSocialShareMatrixMenuView>(pf::CGRectZero);
    // The keys must be stored before build(), which creates the entry buttons from them.
    view->mSupportPlatforms = keys;
    view->build();
    return view;
}

void VDSocialShareMatrixMenuView::build() {
    const long style = Style::current();
    const bool dark = Style::isDark(style);
    const pf::UIColor textColor = dark ? Style::grey(163) : Style::grey(60);

    auto side = pf::UIView::create(pf::CGRectZero);
    side->setTag(kTagSide);
    side->setBackgroundColor(Style::pattern(Style::kSideImage));
    addSubview(side);

    auto panel = pf::UIView::create(pf::CGRectZero);
    panel->setTag(kTagPanel);
    panel->setBackgroundColor(dark ? pf::UIColor::colorWithWhite(0, 0.78f) : Style::grey(245, 0.95f));
    addSubview(panel);

    auto footer = pf::UIView::create(pf::CGRectZero);
    footer->setTag(kTagFooter);
    if (style == 0) {
        footer->setBackgroundColor(Style::pattern(Style::kFooterLightImage));
    } else if (dark) {
        footer->setBackgroundColor(pf::UIColor::clearColor());
    } else {
        footer->setBackgroundColor(Style::pattern(Style::kFooterImage));
    }
    panel->addSubview(footer);

    std::weak_ptr<const void> weak = self();
    auto cancel = Style::cancelButton(style, textColor);
    cancel->setTag(kTagCancel);
    cancel->addTarget(
        weak, [this](pf::UIControl&, pf::UIEvent*) { doClose(); }, pf::UIControlEventTouchUpInside);
    // The cancel button goes into the panel and not the footer, so its frame is in panel
    // coordinates; being added after the footer, it lies on top of it.
    panel->addSubview(cancel);

    auto scroller = pf::UIView::create<pf::UIScrollView>(pf::CGRectZero);
    scroller->setTag(kTagScroller);
    scroller->setPagingEnabled(true);
    scroller->setShowsHorizontalScrollIndicator(false);
    scroller->setDelegate(std::static_pointer_cast<VDSocialShareMatrixMenuView>(self()));
    panel->addSubview(scroller);

    auto dots = pf::UIView::create<VDSocialPageControl>(pf::CGRectZero);
    dots->setTag(kTagPageDots);
    dots->setHidesForSinglePage(true);
    dots->setCurrentPage(0);
    dots->setPageControlStyle(0);
    dots->setCoreNormalColor(pf::UIColor::darkGrayColor());
    dots->setCoreSelectedColor(pf::UIColor::whiteColor());
    panel->addSubview(dots);

    for (std::size_t i = 0; i < mSupportPlatforms.size(); ++i) {
        const std::string& key = mSupportPlatforms[i];
        auto entry = pf::UIButton::buttonWithType(pf::UIButtonTypeCustom);
        // The tag carries the index: the fourth key gets 503, and selectPlatform() subtracts 500
        // to reach index 3. Tags of other parts must stay out of this range, as the layout also
        // finds entries by tag.
        entry->setTag(kTagFirstEntry + static_cast<long>(i));
        entry->setBackgroundColor(pf::UIColor::clearColor());
        entry->setImage(Style::icon(key, style), pf::UIControlStateNormal);
        entry->setTitle(Style::displayName(key), pf::UIControlStateNormal);
        entry->titleLabel()->setFont(pf::UIFont::boldSystemFontOfSize(12));
        entry->titleLabel()->setTextAlignment(pf::UITextAlignmentCenter);
        entry->setTitleColor(textColor, pf::UIControlStateNormal);
        entry->addTarget(
            weak, [this](pf::UIControl& sender, pf::UIEvent*) { selectPlatform(static_cast<pf::UIButton&>(sender)); },
            pf::UIControlEventTouchUpInside);
        scroller->addSubview(entry);
    }
}

void VDSocialShareMatrixMenuView::selectPlatform(const pf::UIButton& entry) {
    const long index = entry.tag() - kTagFirstEntry;
    // Guards the lookup, because the key list can be replaced after the buttons were made.
    if (index < 0 || index >= static_cast<long>(mSupportPlatforms.size())) {
        return;
    }
    if (auto delegate = mDelegate.lock()) {
        delegate->selectPlatformWithShareType(mSupportPlatforms[static_cast<std::size_t>(index)]);
    }
}

void VDSocialShareMatrixMenuView::doClose() {
    if (auto delegate = mDelegate.lock()) {
        delegate->shareMenuDidCancel();
    }
}

void VDSocialShareMatrixMenuView::scrollViewDidScroll(pf::UIScrollView& scrollView) {
    const pf::CGFloat width = bounds().size.width;
    // A view that hasn't been laid out yet has zero width, which would make the page division
    // below meaningless.
    if (width <= 0) {
        return;
    }
    if (auto dots = dynamic_cast<VDSocialPageControl*>(viewWithTag(kTagPageDots))) {
        // The fraction is dropped, so the dot changes when the next page is fully reached: at
        // width 320, offset 319 is still page 0 and 320 is page 1. A small pull to the left of the
        // first page, such as -10, also gives 0.
        dots->setCurrentPage(static_cast<long>(scrollView.contentOffset().x / width));
    }
}

void VDSocialShareMatrixMenuView::layoutSubviews() {
    UIView::layoutSubviews();
    const bool landscape = Style::isLandscape();
    const long columns = landscape ? 6 : 4;
    const long maxRows = landscape ? 2 : 3;
    const long n = static_cast<long>(mSupportPlatforms.size());
    // Rounds up to whole rows and stays within one page. In portrait 5 entries give 8 / 4 = 2
    // rows, 30 give 8 and are cut to 3, and none still reserve 1.
    const long rows = std::clamp((n + columns - 1) / columns, 1L, maxRows);
    // The extra 10 points make room for the dots, needed from 13 entries on. In portrait 5 entries
    // give 18 + 156 + 68 = 242, and 13 give 18 + 234 + 68 + 10 = 330.
    const pf::CGFloat height = static_cast<pf::CGFloat>(18 + 78 * rows + 68 + (n > 12 ? 10 : 0));
    if (pf::UIView* parent = superview()) {
        const pf::CGRect outer = parent->bounds();
        const pf::CGFloat width = std::floor(outer.size.width);
        setBounds(pf::CGRectMake(0, 0, width, height));
        // Half the height above the superview's bottom edge, so the menu rests on it; the floor
        // calls keep the horizontal values whole.
        setCenter(pf::CGPointMake(std::floor(width / 2), outer.size.height - height / 2));
    }
    if (landscape) {
        setHorizontalFrame();
    } else {
        setVerticalFrame();
    }
}

void VDSocialShareMatrixMenuView::setVerticalFrame() {
    placeParts(false);
}

void VDSocialShareMatrixMenuView::setHorizontalFrame() {
    placeParts(true);
}

// Needs the bounds that layoutSubviews() has just set, since the parts' positions derive from W
// and H.
void VDSocialShareMatrixMenuView::placeParts(bool landscape) {
    const pf::CGFloat W = bounds().size.width;
    const pf::CGFloat H = bounds().size.height;
    const long n = static_cast<long>(mSupportPlatforms.size());
    pf::UIView* panel = viewWithTag(kTagPanel);
    if (!panel) {
        return;
    }
    viewWithTag(kTagSide)->setFrame(pf::CGRectMake(0, 0, W, 4));
    panel->setFrame(pf::CGRectMake(0, 4, W, H - 4));
    const pf::CGFloat P = panel->frame().size.height;
    const pf::CGFloat panelWidth = panel->frame().size.width;
    panel->viewWithTag(kTagFooter)->setFrame(pf::CGRectMake(0, P - 64, W, 64));
    // Landscape uses a fixed 236-point button in the middle, at x = 122 for a width of 480;
    // portrait stretches it to 10 points from either side. Its top is 11 points below the
    // footer's.
    panel->viewWithTag(kTagCancel)
        ->setFrame(landscape ? pf::CGRectMake((panelWidth - 236) / 2, P - 53, 236, 42)
                             : pf::CGRectMake(10, P - 53, panelWidth - 20, 42));

    const long pages = pagesFor(n);
    // R is the visible rows times 78 and must match the row count in layoutSubviews(): portrait
    // moves to two rows at 5 entries and three at 9, landscape to two at 7.
    pf::CGFloat R;
    if (landscape) {
        R = n < 7 ? 78 : 156;
    } else {
        R = n < 5 ? 78 : (n < 9 ? 156 : 234);
    }
    auto scroller = dynamic_cast<pf::UIScrollView*>(panel->viewWithTag(kTagScroller));
    scroller->setFrame(pf::CGRectMake(0, 4, W, R));
    scroller->setContentSize(pf::CGSizeMake(W * static_cast<pf::CGFloat>(pages), R));
    // Goes back to the first page, because an old offset needn't fall on a page edge after the
    // width changes: page 1 at 320 points would be in the middle of a 480-point page.
    scroller->setContentOffset(pf::CGPointMake(0, 0));

    auto dots = dynamic_cast<VDSocialPageControl*>(panel->viewWithTag(kTagPageDots));
    dots->setNumberOfPages(pages);
    dots->setBounds(pf::CGRectMake(0, 0, landscape ? 8 * static_cast<pf::CGFloat>(pages) : 50, 10));
    // The landscape numbers equal R + 16 as well: 78 + 16 = 94 and 156 + 16 = 172.
    dots->setCenter(pf::CGPointMake(W / 2, landscape ? (n < 7 ? 94 : 172) : R + 16));

    const long columns = landscape ? 6 : 4;
    // Portrait keeps 8 points free on both sides, so a width of 320 gives entries of 76; landscape
    // uses the full width, 80 each at 480.
    const pf::CGFloat entryWidth = landscape ? W / 6 : (W - 16) / 4;
    const pf::CGFloat left = landscape ? 0 : 8;
    const pf::UIEdgeInsets imageInsets =
        landscape ? pf::UIEdgeInsetsMake(9, 18, 28, 18) : pf::UIEdgeInsetsMake(9, 17, 28, 17);
    for (long i = 0; i < n; ++i) {
        auto entry = dynamic_cast<pf::UIButton*>(scroller->viewWithTag(kTagFirstEntry + i));
        if (!entry) {
            continue;
        }
        // A page holds 12 entries, which divides evenly by 4 and by 6, so i % columns is right on
        // later pages too. Entry 17 in portrait at width 320 has column 1, row 5 / 4 = 1 and page
        // 1, hence x = 76 + 8 + 320 = 404 and y = 78.
        const auto column = static_cast<pf::CGFloat>(i % columns);
        const auto row = static_cast<pf::CGFloat>((i % 12) / columns);
        const auto page = static_cast<pf::CGFloat>(i / 12);
        entry->setFrame(pf::CGRectMake(column * entryWidth + left + W * page, row * 78, entryWidth, 78));
        entry->setContentEdgeInsets(pf::UIEdgeInsetsMake(0, 0, 0, 0));
        entry->setImageEdgeInsets(imageInsets);
        // A button sets its title to the right of its image; the negative left inset pulls it
        // back, and the top inset of 56 places it below the icon.
        entry->setTitleEdgeInsets(pf::UIEdgeInsetsMake(56, -28, 10, 13));
    }
}
