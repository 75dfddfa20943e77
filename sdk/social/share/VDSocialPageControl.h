#pragma once

#include "platform/ui/base/UIColor.h"
#include "platform/ui/kit/UIControl.h"

#include <memory>
#include <optional>

namespace pf {
class UIGestureRecognizer;
class UIImage;
} // namespace pf

// A row of page dots drawn by hand: one dot per page, the current one in its own colours, centred in the control
// and shrunk until the row fits its width. A tap on the left or right half moves the page by one and sends the
// value-changed actions. Styles: 0 filled discs, 1 outlined rings with a filled current dot, 2 discs with a shadow
// above, 3 discs with a light edge below, 4 rings with a larger numbered current dot, 5 the thumb images.
class VDSocialPageControl : public pf::UIControl {
public:
    bool initWithFrame(pf::CGRect frame) override;

    long currentPage() const { return _currentPage; }
    // Redraws.
    void setCurrentPage(long page);
    // Does not redraw.
    void set_currentPage(long page) { _currentPage = page; }
    long numberOfPages() const { return _numberOfPages; }
    void setNumberOfPages(long pages);
    bool hidesForSinglePage() const { return mHidesForSinglePage; }
    void setHidesForSinglePage(bool hides) { mHidesForSinglePage = hides; }
    long pageControlStyle() const { return _pageControlStyle; }
    void setPageControlStyle(long style);

    const std::optional<pf::UIColor>& coreNormalColor() const { return mCoreNormalColor; }
    void setCoreNormalColor(std::optional<pf::UIColor> color) { mCoreNormalColor = std::move(color); }
    const std::optional<pf::UIColor>& coreSelectedColor() const { return mCoreSelectedColor; }
    void setCoreSelectedColor(std::optional<pf::UIColor> color) { mCoreSelectedColor = std::move(color); }
    const std::optional<pf::UIColor>& strokeNormalColor() const { return mStrokeNormalColor; }
    void setStrokeNormalColor(std::optional<pf::UIColor> color) { mStrokeNormalColor = std::move(color); }
    const std::optional<pf::UIColor>& strokeSelectedColor() const { return mStrokeSelectedColor; }
    void setStrokeSelectedColor(std::optional<pf::UIColor> color) { mStrokeSelectedColor = std::move(color); }

    long strokeWidth() const { return _strokeWidth; }
    void setStrokeWidth(long width) { _strokeWidth = width; }
    long diameter() const { return mDiameter; }
    void setDiameter(long diameter) { mDiameter = diameter; }
    long gapWidth() const { return mGapWidth; }
    void setGapWidth(long gap) { mGapWidth = gap; }
    const std::shared_ptr<const pf::UIImage>& thumbImage() const { return mThumbImage; }
    void setThumbImage(std::shared_ptr<const pf::UIImage> image) { mThumbImage = std::move(image); }
    const std::shared_ptr<const pf::UIImage>& selectedThumbImage() const { return mSelectedThumbImage; }
    void setSelectedThumbImage(std::shared_ptr<const pf::UIImage> image) { mSelectedThumbImage = std::move(image); }

    // The dot size, gap and row width the drawing uses for `pages` dots in a control `width` points wide.
    struct Row {
        long dotSize = 0, gap = 0, width = 0;
    };
    Row fittedRow(long pages, pf::CGFloat width) const;

    void onTapped(pf::UIGestureRecognizer& recognizer);
    void drawRect(pf::CGRect rect) override;
    const char* className() const override { return "VDSocialPageControl"; }

private:
    long _currentPage = 0;
    long _numberOfPages = 0;
    bool mHidesForSinglePage = false;
    long _pageControlStyle = 0;
    std::optional<pf::UIColor> mCoreNormalColor, mCoreSelectedColor, mStrokeNormalColor, mStrokeSelectedColor;
    long _strokeWidth = 2;
    long mDiameter = 12;
    long mGapWidth = 10;
    std::shared_ptr<const pf::UIImage> mThumbImage, mSelectedThumbImage;
};
