/*
 * Draws the page dots and turns taps into page changes. A tap updates the current page, asks for a
 * redraw and then notifies listeners, while the setters defined here redraw without notifying. On
 * each redraw drawRect settles the colours, gets the dot size and gap from fittedRow and then
 * paints page by page in the chosen style. Colours, sizes and thumb images are read afresh at each
 * draw, but setting them doesn't trigger one.
 */
#include "sdk/social/share/VDSocialPageControl.h"

#include "platform/ui/graphics/TextDrawing.h"
#include "platform/ui/graphics/UIGraphics.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/UIGestureRecognizer.h"

#include <cmath>
#include <string>

namespace {

pf::UIColor grey() {
    return pf::UIColor::colorWithRed(128 / 255.0f, 130 / 255.0f, 133 / 255.0f, 1);
}

pf::UIColor dark() {
    return pf::UIColor::colorWithWhite(0.2f, 1);
}

void disc(const pf::CGContextRef& c, pf::CGRect rect, const pf::UIColor& fill, const pf::UIColor& stroke) {
    pf::CGContextSetFillColorWithColor(c, fill);
    pf::CGContextFillEllipseInRect(c, rect);
    pf::CGContextSetStrokeColorWithColor(c, stroke);
    pf::CGContextStrokeEllipseInRect(c, rect);
}

void ring(const pf::CGContextRef& c, pf::CGRect rect, const pf::UIColor& stroke) {
    pf::CGContextSetStrokeColorWithColor(c, stroke);
    pf::CGContextStrokeEllipseInRect(c, rect);
}

} // namespace

bool VDSocialPageControl::initWithFrame(pf::CGRect frame) {
    if (!UIControl::initWithFrame(frame)) {
        return false;
    }
    setBackgroundColor(pf::UIColor::clearColor());
    _strokeWidth = 2;
    mGapWidth = 10;
    mDiameter = 12;
    _pageControlStyle = 0;
    // The handler captures a bare this, so the weak pointer goes along as the target. A shared
    // pointer here would let the control's own recognizer keep the control alive.
    std::weak_ptr<const void> weak = self();
    auto tap = pf::UITapGestureRecognizer::create();
    tap->addTarget(weak, [this](pf::UIGestureRecognizer& recognizer) { onTapped(recognizer); });
    addGestureRecognizer(tap);
    return true;
}

// The page is stored without a range check; outside 0 to _numberOfPages - 1 no dot is drawn as
// current.
void VDSocialPageControl::setCurrentPage(long page) {
    _currentPage = page;
    setNeedsDisplay();
}

void VDSocialPageControl::setNumberOfPages(long pages) {
    _numberOfPages = pages;
    setNeedsDisplay();
}

void VDSocialPageControl::setPageControlStyle(long style) {
    _pageControlStyle = style;
    setNeedsDisplay();
}

void VDSocialPageControl::onTapped(pf::UIGestureRecognizer& recognizer) {
    pf::CGPoint point = recognizer.locationInView(recognizer.view());
    // With a width of 100, x = 49 goes back and x = 50 goes forward. At the first or last page the
    // number stays put, yet the value-changed actions are still sent, so listeners must accept a
    // repeated page.
    if (point.x < bounds().size.width / 2) {
        if (_currentPage > 0) {
            --_currentPage;
        }
    } else if (_currentPage < _numberOfPages - 1) {
        ++_currentPage;
    }
    setNeedsDisplay();
    sendActionsForControlEvents(pf::UIControlEventValueChanged);
}

VDSocialPageControl::Row VDSocialPageControl::fittedRow(long pages, pf::CGFloat width) const {
    Row row;
    row.dotSize = mDiameter - 2 * _strokeWidth;
    row.gap = mGapWidth;
    if (_pageControlStyle == 5 && mThumbImage && mSelectedThumbImage) {
        row.dotSize = static_cast<long>(mThumbImage->size().width);
    }
    auto rowWidth = [pages](long dot, long gap) { return pages * dot + (pages - 1) * gap; };
    row.width = rowWidth(row.dotSize, row.gap);
    // Smaller dots, then the widest gap that fits; a dot of 2 points (or less, from an odd thumb) is the end.
    while (row.width > width && row.dotSize > 2) {
        row.dotSize -= 2;
        bool fits = false;
        for (long gap = row.dotSize + 1; gap >= 2; --gap) {
            if (rowWidth(row.dotSize, gap) <= width) {
                row.gap = gap;
                fits = true;
                break;
            }
        }
        // The final row may still be too wide: ten pages in 30 points end with dot 2, gap 2 and
        // width 38, and drawing then spills 4 points over each side.
        if (!fits) {
            row.gap = 2;
        }
        row.width = rowWidth(row.dotSize, row.gap);
    }
    return row;
}

void VDSocialPageControl::drawRect(pf::CGRect) {
    auto c = pf::UIGraphicsGetCurrentContext();
    if (!c) {
        return;
    }
    const long style = _pageControlStyle;
    const bool ringStyle = style == 1 || style == 4;
    pf::UIColor otherFill = mCoreNormalColor.value_or(grey());
    pf::UIColor currentFill = mCoreSelectedColor.value_or(ringStyle ? grey() : dark());
    // In style 0 an outline without its own colour takes the core colour, so a recoloured disc
    // doesn't keep a grey rim.
    pf::UIColor otherStroke = mStrokeNormalColor.value_or(style == 0 && mCoreNormalColor ? *mCoreNormalColor : grey());
    pf::UIColor currentStroke = mStrokeSelectedColor.value_or(
        ringStyle ? grey() : (style == 0 && mCoreSelectedColor ? *mCoreSelectedColor : dark()));
    if (mHidesForSinglePage && _numberOfPages == 1) {
        return;
    }
    const pf::CGFloat W = frame().size.width;
    const pf::CGFloat H = frame().size.height;
    Row row = fittedRow(_numberOfPages, W);
    const auto d = static_cast<pf::CGFloat>(row.dotSize);
    for (long i = 0; i < _numberOfPages; ++i) {
        // With dot 6, gap 4 and row width 96 in 101 points, the margin is 2.5 and the dots start
        // at 2, 12, 22; rounding down keeps x whole.
        pf::CGFloat x = std::floor(static_cast<pf::CGFloat>(i * (row.dotSize + row.gap)) + (W - row.width) / 2);
        pf::CGRect rect = pf::CGRectMake(x, (H - d) / 2, d, d);
        const bool current = i == _currentPage;
        const pf::UIColor& fill = current ? currentFill : otherFill;
        const pf::UIColor& stroke = current ? currentStroke : otherStroke;
        switch (style) {
        case 1:
            pf::CGContextSetLineWidth(c, static_cast<pf::CGFloat>(_strokeWidth));
            if (current) {
                disc(c, rect, fill, stroke);
            } else {
                ring(c, rect, stroke);
            }
            break;
        case 2:
        case 3:
            pf::CGContextSetLineWidth(c, 1);
            // The offset ellipse goes first, so the disc covers all but a thin crescent of it.
            pf::CGContextSetFillColorWithColor(c, style == 2 ? pf::UIColor::blackColor()
                                                             : pf::UIColor::colorWithWhite(0.9f, 1));
            pf::CGContextFillEllipseInRect(c, pf::CGRectOffset(rect, 0, style == 2 ? -1 : 1));
            disc(c, rect, fill, stroke);
            break;
        case 4:
            pf::CGContextSetLineWidth(c, static_cast<pf::CGFloat>(_strokeWidth));
            if (current) {
                // A dot of 8 grows to floor(12.8) = 12 and moves left by 2 to keep its centre.
                // fittedRow doesn't count the growth, so this disc takes 2 points from the gap on
                // each side.
                pf::CGFloat e = std::floor(d * 1.6f);
                pf::CGRect big = pf::CGRectMake(x - std::floor((e - d) / 2), (H - e) / 2, e, e);
                disc(c, big, fill, stroke);
                // disc left its own fill colour in the context, so white has to be set after it
                // and before the number is drawn.
                pf::CGContextSetFillColorWithColor(c, pf::UIColor::whiteColor());
                pf::UIStringDrawing::drawInRect(std::to_string(i + 1), pf::CGRectOffset(big, 0, -1),
                                                pf::UIFont::systemFontOfSize(e - 2), pf::UILineBreakModeCharacterWrap,
                                                pf::UITextAlignmentCenter);
            } else {
                ring(c, rect, stroke);
            }
            break;
        case 5:
            if (mThumbImage && mSelectedThumbImage) {
                (current ? mSelectedThumbImage : mThumbImage)->drawInRect(rect);
            }
            break;
        default:
            // Unknown styles land here too, but their fallback outlines stay grey or dark because
            // only style 0 borrows the core colour.
            pf::CGContextSetLineWidth(c, 1);
            disc(c, rect, fill, stroke);
            break;
        }
    }
}
