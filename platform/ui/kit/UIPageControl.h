#pragma once

#include "platform/ui/kit/UIControl.h"

namespace pf {

// A row of page dots, 7 points wide and 16 apart, centred in the bounds; the current one in its own colour. A tap
// on the left half goes back one page, on the right half forward one, and sends value-changed when the page
// changed. With hidesForSinglePage and one page or none it draws nothing (it stays in place).
class UIPageControl : public UIControl {
public:
    bool initWithFrame(CGRect frame) override;

    long numberOfPages() const { return mNumberOfPages; }
    // Negative counts read as 0; the current page is kept within the pages.
    void setNumberOfPages(long count);
    long currentPage() const { return mCurrentPage; }
    // Kept within 0 ..< numberOfPages (0 without pages).
    void setCurrentPage(long page);
    bool hidesForSinglePage() const { return mHidesForSinglePage; }
    void setHidesForSinglePage(bool hides);
    std::optional<UIColor> pageIndicatorTintColor() const { return mPageColor; }
    void setPageIndicatorTintColor(std::optional<UIColor> color);
    std::optional<UIColor> currentPageIndicatorTintColor() const { return mCurrentColor; }
    void setCurrentPageIndicatorTintColor(std::optional<UIColor> color);

    // The room the dots of `pageCount` pages take: 16 n - 9 wide (0 for none), 37 high.
    static CGSize sizeForNumberOfPages(long pageCount);
    CGSize sizeThatFits(CGSize size) const override;
    void touchesEnded(UITouch& touch, UIEvent* event) override;
    void drawRect(CGRect rect) override;
    const char* className() const override { return "UIPageControl"; }

private:
    long mNumberOfPages = 0;
    long mCurrentPage = 0;
    bool mHidesForSinglePage = false;
    std::optional<UIColor> mPageColor;
    std::optional<UIColor> mCurrentColor;
};

} // namespace pf
