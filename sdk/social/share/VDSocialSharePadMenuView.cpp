/*
 * Builds the pad menu's parts once and places them separately. build creates them with empty
 * frames and gives them tags; placeParts later finds them by tag and computes frames from the
 * menu's bounds, so the bounds must be set first. Entries carry their list index in the tag, which
 * is how a tap finds its platform key for the delegate. Scrolling feeds back into the page dots.
 */
#include "sdk/social/share/VDSocialSharePadMenuView.h"

#include "platform/ui/kit/UIButton.h"
#include "platform/ui/kit/UIImageView.h"
#include "platform/ui/kit/UILabel.h"
#include "sdk/social/share/VDSocialPageControl.h"
#include "sdk/social/share/VDSocialShareMenuStyle.h"

#include <algorithm>

namespace {

using Style = VDSocialShareMenuStyle;

long pagesFor(long entries) {
    // Rounds up to whole pages of 12: 12 entries give 23 / 12 = 1, 13 give 24 / 12 = 2, and none
    // give 0.
    return (entries + 11) / 12;
}

} // namespace

void VDSocialSharePadMenuView::build(const std::vector<std::string>& keys, bool inBubble) {
    mSupportPlatforms = keys;
    const long style = Style::current();
    const bool dark = Style::isDark(style);

    auto content = pf::UIView::create(pf::CGRectZero);
    content->setTag(kTagContent);
    if (inBubble) {
        content->setBackgroundColor(pf::UIColor::clearColor());
    } else {
        content->setBackgroundColor(dark ? Style::grey(26, 0.82f) : pf::UIColor::colorWithWhite(1, 0.97f));
    }
    addSubview(content);

    auto icon = pf::UIView::create<pf::UIImageView>(pf::CGRectZero);
    icon->setTag(kTagShareIcon);
    icon->setImage(Style::image(dark ? "sharemenu_ipad/VDSocialShareIcon_dark.png"
                                     : "sharemenu_ipad/VDSocialShareIcon_light.png"));
    content->addSubview(icon);

    auto title = pf::UIView::create<pf::UILabel>(pf::CGRectZero);
    title->setTag(kTagTitle);
    title->setText(kTitle);
    title->setTextColor(dark ? Style::grey(inBubble ? 160 : 163) : Style::grey(60));
    title->setBackgroundColor(pf::UIColor::clearColor());
    title->setFont(pf::UIFont::systemFontOfSize(17));
    content->addSubview(title);

    auto splitLine = pf::UIView::create<pf::UIImageView>(pf::CGRectZero);
    splitLine->setTag(kTagSplitLine);
    splitLine->setImage(Style::stretchable(Style::image(dark ? "sharemenu_ipad/VDSocialShareMenuSplitLine_dark.png"
                                                             : "sharemenu_ipad/VDSocialShareMenuSplitLine_light.png"),
                                           1));
    content->addSubview(splitLine);

    auto scroller = pf::UIView::create<pf::UIScrollView>(pf::CGRectZero);
    scroller->setTag(kTagScroller);
    scroller->setPagingEnabled(true);
    scroller->setShowsHorizontalScrollIndicator(false);
    // The menu listens to its own scroller, so that scrollViewDidScroll can move the page dots.
    scroller->setDelegate(std::static_pointer_cast<VDSocialSharePadMenuView>(self()));
    content->addSubview(scroller);

    auto dots = pf::UIView::create<VDSocialPageControl>(pf::CGRectZero);
    dots->setTag(kTagPageDots);
    dots->setHidesForSinglePage(true);
    dots->setCurrentPage(0);
    dots->setPageControlStyle(0);
    dots->setCoreNormalColor(pf::UIColor::darkGrayColor());
    dots->setCoreSelectedColor(pf::UIColor::whiteColor());
    content->addSubview(dots);

    // The entries sit inside this view, so they refer back to it weakly; a strong reference would
    // keep the menu alive through its own buttons.
    std::weak_ptr<const void> weak = self();
    const pf::UIColor entryColor = dark ? Style::grey(140) : Style::grey(70);
    for (std::size_t i = 0; i < mSupportPlatforms.size(); ++i) {
        const std::string& key = mSupportPlatforms[i];
        auto entry = pf::UIButton::buttonWithType(pf::UIButtonTypeCustom);
        // The tag ties the button to its position in mSupportPlatforms: the third entry gets 503.
        // The list must keep this order as long as the buttons exist.
        entry->setTag(kTagFirstEntry + static_cast<long>(i));
        entry->setBackgroundColor(pf::UIColor::clearColor());
        entry->setImage(Style::icon(key, style), pf::UIControlStateNormal);
        entry->setTitle(Style::displayName(key), pf::UIControlStateNormal);
        entry->titleLabel()->setFont(pf::UIFont::systemFontOfSize(13));
        entry->titleLabel()->setTextAlignment(pf::UITextAlignmentCenter);
        entry->setTitleColor(entryColor, pf::UIControlStateNormal);
        entry->addTarget(
            weak, [this](pf::UIControl& sender, pf::UIEvent*) { selectPlatform(static_cast<pf::UIButton&>(sender)); },
            pf::UIControlEventTouchUpInside);
        scroller->addSubview(entry);
    }

    if (!inBubble) {
        // The border is 1 point wide in the light style too, but there its colour is clear and it
        // does not show.
        layer()->setBorderWidth(1);
        layer()->setBorderColor(dark ? Style::grey(38) : pf::UIColor::clearColor());
    }
}

pf::CGFloat VDSocialSharePadMenuView::menuHeight() const {
    const long n = static_cast<long>(mSupportPlatforms.size());
    // Rounds up to rows of 4 and keeps the result from 1 to 3: 5 entries give 2 rows, an empty
    // list still gives 1, and 13 stay at 3 because the rest go to a second page. Thus 5 entries
    // need 219 points and 13 need 307.
    const long rows = std::clamp((n + 3) / 4, 1L, 3L);
    return static_cast<pf::CGFloat>(20 + 78 * rows + 43 + (n > 12 ? 10 : 0));
}

void VDSocialSharePadMenuView::selectPlatform(const pf::UIButton& entry) {
    // Reverses the tag given in build, so 503 becomes index 2. The range check covers foreign tags
    // and a list that has become shorter since.
    const long index = entry.tag() - kTagFirstEntry;
    if (index < 0 || index >= static_cast<long>(mSupportPlatforms.size())) {
        return;
    }
    // The delegate is held weakly, so a tap after the screen has gone is dropped.
    if (auto delegate = mDelegate.lock()) {
        delegate->selectPlatformWithShareType(mSupportPlatforms[static_cast<std::size_t>(index)]);
    }
}

void VDSocialSharePadMenuView::scrollViewDidScroll(pf::UIScrollView& scrollView) {
    const pf::CGFloat width = bounds().size.width;
    // The width is the divisor below, and it is zero until the menu has been given its size.
    if (width <= 0) {
        return;
    }
    if (auto dots = dynamic_cast<VDSocialPageControl*>(viewWithTag(kTagPageDots))) {
        // The cast cuts off the fraction, so at width 320 an offset of 319 is still page 0 and 320
        // is page 1: going forward, the dot changes once the next page has fully arrived.
        dots->setCurrentPage(static_cast<long>(scrollView.contentOffset().x / width));
    }
}

void VDSocialSharePadMenuView::setVerticalFrame() {
    placeParts(false);
}

void VDSocialSharePadMenuView::setHorizontalFrame() {
    placeParts(true);
}

void VDSocialSharePadMenuView::placeParts(bool landscape) {
    const pf::CGFloat W = bounds().size.width;
    const pf::CGFloat H = bounds().size.height;
    const long n = static_cast<long>(mSupportPlatforms.size());
    pf::UIView* content = viewWithTag(kTagContent);
    // Before build there is no content view, and nothing to place.
    if (!content) {
        return;
    }
    content->setFrame(pf::CGRectMake(0, 0, W, H));
    content->viewWithTag(kTagShareIcon)->setFrame(pf::CGRectMake(18, 13, 19, 17));
    content->viewWithTag(kTagTitle)->setFrame(pf::CGRectMake(47, 13, 100, 17));
    content->viewWithTag(kTagSplitLine)->setFrame(pf::CGRectMake(0, 42, W, 2));

    const long pages = pagesFor(n);
    // The scroller's height, 78 for each row, follows the row count in menuHeight: 4 entries give
    // 78, 8 give 156, and 9 or more give 234. The two must change together, or the rows no longer
    // fit the menu.
    const pf::CGFloat R = n < 5 ? 78 : (n < 9 ? 156 : 234);
    auto scroller = dynamic_cast<pf::UIScrollView*>(content->viewWithTag(kTagScroller));
    scroller->setFrame(pf::CGRectMake(0, 43, W, R));
    // One menu width per page, which is also the step the paging scroller stops at: 13 entries at
    // width 320 make 640.
    scroller->setContentSize(pf::CGSizeMake(W * static_cast<pf::CGFloat>(pages), R));
    // Each placing goes back to the first page, so an offset measured with an earlier width cannot
    // leave the scroller between pages.
    scroller->setContentOffset(pf::CGPointMake(0, 0));

    auto dots = dynamic_cast<VDSocialPageControl*>(content->viewWithTag(kTagPageDots));
    dots->setNumberOfPages(pages);
    dots->setBounds(pf::CGRectMake(0, 0, landscape ? 8 * static_cast<pf::CGFloat>(pages) : 50, 10));
    // The scroller ends at R + 43, so dots 10 high around R + 55 start 7 points below it. With 13
    // entries they span 284 to 294 in a menu of 307.
    dots->setCenter(pf::CGPointMake(W / 2, R + 55));

    // Leaves a margin of 18 on both sides: (320 - 36) / 4 = 71 for each column.
    const pf::CGFloat entryWidth = (W - 36) / 4;
    for (long i = 0; i < n; ++i) {
        auto entry = dynamic_cast<pf::UIButton*>(scroller->viewWithTag(kTagFirstEntry + i));
        if (!entry) {
            continue;
        }
        const auto column = static_cast<pf::CGFloat>(i % 4);
        // Rows count within the page, hence the remainder by 12 first. Entry 17 has column 1, row
        // 5 / 4 = 1 and page 1, so at width 320 it lies at x = 71 + 18 + 320 = 409 and y = 78.
        const auto row = static_cast<pf::CGFloat>((i % 12) / 4);
        const auto page = static_cast<pf::CGFloat>(i / 12);
        entry->setFrame(pf::CGRectMake(column * entryWidth + 18 + W * page, row * 78, entryWidth, 78));
        entry->setContentEdgeInsets(pf::UIEdgeInsetsMake(0, 0, 0, 0));
        // In an entry of 71 by 78 these insets leave a square of 41 by 41 for the icon.
        entry->setImageEdgeInsets(pf::UIEdgeInsetsMake(13, 15, 24, 15));
        // A button normally sets its title to the right of the image; the negative left inset
        // pulls it back under the icon, and the top inset of 60 moves it below.
        entry->setTitleEdgeInsets(pf::UIEdgeInsetsMake(60, -32, 6, 9));
    }
}
