/*
 * Draws a centred row of page dots and turns taps into page changes. The setters keep the current
 * page within the page count and ask for a redraw; drawing and sizing share sizeForNumberOfPages,
 * so the dots fit the size the control reports. A tap goes through setCurrentPage and sends
 * value-changed only if the page moved, while setting the page from code sends no event.
 */
#include "platform/ui/kit/UIPageControl.h"

#include <algorithm>

#include "platform/ui/graphics/UIGraphics.h"
#include "platform/ui/kit/UITouch.h"

namespace pf {

bool UIPageControl::initWithFrame(CGRect frame) {
    if (!UIControl::initWithFrame(frame)) {
        return false;
    }
    // The dots cover just part of the bounds, so what lies behind must be drawn too.
    setOpaque(false);
    return true;
}

void UIPageControl::setNumberOfPages(long count) {
    count = std::max(0L, count);
    if (count == mNumberOfPages) {
        return;
    }
    mNumberOfPages = count;
    // If page 4 is current and the count drops to 3, the page becomes 2. The inner max keeps the
    // upper limit at 0 when there are no pages, as clamp needs a range that isn't reversed.
    mCurrentPage = std::clamp(mCurrentPage, 0L, std::max(0L, count - 1));
    setNeedsDisplay();
}

void UIPageControl::setCurrentPage(long page) {
    page = std::clamp(page, 0L, std::max(0L, mNumberOfPages - 1));
    if (page != mCurrentPage) {
        mCurrentPage = page;
        setNeedsDisplay();
    }
}

void UIPageControl::setHidesForSinglePage(bool hides) {
    mHidesForSinglePage = hides;
    setNeedsDisplay();
}

void UIPageControl::setPageIndicatorTintColor(std::optional<UIColor> color) {
    mPageColor = std::move(color);
    setNeedsDisplay();
}

void UIPageControl::setCurrentPageIndicatorTintColor(std::optional<UIColor> color) {
    mCurrentColor = std::move(color);
    setNeedsDisplay();
}

CGSize UIPageControl::sizeForNumberOfPages(long pageCount) {
    // A dot takes 7 points plus a gap of 9, with no gap after the last: three pages need 48 - 9 =
    // 39.
    return CGSizeMake(pageCount > 0 ? CGFloat(16 * pageCount - 9) : 0, 37);
}

CGSize UIPageControl::sizeThatFits(CGSize) const {
    return sizeForNumberOfPages(mNumberOfPages);
}

void UIPageControl::touchesEnded(UITouch& touch, UIEvent* event) {
    // Tracking state and position are read before the base class handles the touch, since that may
    // end tracking. The extra reference keeps the control alive if an action lets go of it.
    bool tracking = isTracking();
    CGPoint p = touch.locationInView(this);
    auto keep = self();
    UIControl::touchesEnded(touch, event);
    if (!tracking || !CGRectContainsPoint(bounds(), p)) {
        return;
    }
    CGRect b = bounds();
    long before = mCurrentPage;
    setCurrentPage(p.x < b.origin.x + b.size.width / 2 ? mCurrentPage - 1 : mCurrentPage + 1);
    // On the first or last page the clamp can leave the page as it was, and then no event goes
    // out.
    if (mCurrentPage != before) {
        sendActionsForControlEvents(UIControlEventValueChanged, event);
    }
}

void UIPageControl::drawRect(CGRect) {
    auto c = UIGraphicsGetCurrentContext();
    if (!c || mNumberOfPages == 0 || (mHidesForSinglePage && mNumberOfPages <= 1)) {
        return;
    }
    CGRect b = bounds();
    CGSize room = sizeForNumberOfPages(mNumberOfPages);
    // Three dots in a width of 100 start at (100 - 39) / 2 = 30.5, then 46.5 and 62.5. In bounds
    // too narrow for the row, it overhangs both sides equally.
    CGFloat x = b.origin.x + (b.size.width - room.width) / 2;
    CGFloat y = b.origin.y + (b.size.height - 7) / 2;
    for (long i = 0; i < mNumberOfPages; ++i) {
        UIColor color = i == mCurrentPage ? mCurrentColor.value_or(UIColor::whiteColor())
                                          : mPageColor.value_or(UIColor::colorWithWhite(1, 0.25f));
        CGContextSetFillColorWithColor(c, color);
        CGContextFillEllipseInRect(c, CGRectMake(x + CGFloat(16 * i), y, 7, 7));
    }
}

} // namespace pf
