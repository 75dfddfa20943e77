/*
 * Keeps a list of segment lengths in ticks and draws them as one bar. Changes to the segments go
 * through calculateLayout, which derives the filled and cursor rectangles from the total and asks
 * for a redraw, and drawRect then paints from those rectangles. Slots past the segment count are
 * kept at 0, which lets the count grow without clearing anything. Deletion takes two steps, a
 * begin that only marks the last segment and then a finish or a cancel, while a repeating timer
 * flips the cursor independently.
 */
#include "app/recording/ZRMovieProgressView.h"

#include <algorithm>
#include <cmath>

#include "app/globals/ZRGlobals.h"
#include "platform/base/Timer.h"
#include "platform/ui/graphics/UIGraphics.h"

namespace {

constexpr pf::CGFloat kAlpha = 0.65f;
// The 3-second mark, as a share of the width.
constexpr double kValidLinePosition = 0.2;

// Maps components of 0 to 255 onto 0 to 1, fully opaque.
pf::UIColor rgb(int r, int g, int b) {
    return pf::UIColor::colorWithRed(pf::CGFloat(r) / 255, pf::CGFloat(g) / 255, pf::CGFloat(b) / 255, 1);
}

// A vertical line one point wide from the top to the bottom at x.
void strokeVerticalLine(const pf::CGContextRef& context, pf::CGFloat x, pf::CGFloat height, const pf::UIColor& color) {
    pf::CGContextSetStrokeColorWithColor(context, color);
    pf::CGContextSetLineWidth(context, 1);
    pf::CGContextBeginPath(context);
    pf::CGContextMoveToPoint(context, x, 0);
    pf::CGContextAddLineToPoint(context, x, height);
    pf::CGContextStrokePath(context);
}

// Both edges count, so a line lying exactly on the border of the area being redrawn is painted
// again.
bool withinHorizontally(pf::CGRect rect, pf::CGFloat x) {
    return x >= pf::CGRectGetMinX(rect) && x <= pf::CGRectGetMaxX(rect);
}

} // namespace

// Ends the repeating timer, which could otherwise go on firing with no view to blink.
ZRMovieProgressView::~ZRMovieProgressView() {
    if (mTimer) {
        mTimer->invalidate();
    }
}

bool ZRMovieProgressView::initWithFrame(pf::CGRect frame) {
    if (!pf::UIView::initWithFrame(frame)) {
        return false;
    }
    setBackgroundColor(gColorBlack);
    setClipsToBounds(true);
    setAlpha(kAlpha);
    mTintColor = gColorAccent;
    mSeparatorColor = pf::UIColor::blackColor();
    mDeletingColor = rgb(231, 62, 62);
    mShiningColor = pf::UIColor::whiteColor();
    mValidLineColor = rgb(251, 255, 0);
    calculateLayout();
    return true;
}

std::uint32_t ZRMovieProgressView::progressForSegment(unsigned segment) const {
    return segment < mNumberOfSegments ? mProgressInSegments[segment] : 0;
}

std::uint64_t ZRMovieProgressView::totalProgress() const {
    // Summed in 64 bits, because 150 values of 32 bits can exceed a 32-bit total.
    std::uint64_t total = 0;
    for (unsigned i = 0; i < mNumberOfSegments; ++i) {
        total += mProgressInSegments[i];
    }
    return total;
}

void ZRMovieProgressView::setProgresses(const std::uint32_t* progresses, unsigned count) {
    // Values past the count are kept at 0, so a segment counted later starts empty.
    mProgressInSegments.fill(0);
    // A null pointer gives a count of 0, so the copy below reads nothing.
    mNumberOfSegments = progresses ? std::min(count, kMaxSegments) : 0;
    std::copy(progresses, progresses + mNumberOfSegments, mProgressInSegments.begin());
    calculateLayout();
}

void ZRMovieProgressView::setProgress(std::uint32_t value, unsigned segment) {
    if (segment >= kMaxSegments) {
        return;
    }
    // Writing segment 3 when one is counted raises the count to 4, and segments 1 and 2 read as 0.
    mNumberOfSegments = std::max(mNumberOfSegments, segment + 1);
    mProgressInSegments[segment] = value;
    calculateLayout();
}

void ZRMovieProgressView::clear() {
    mProgressInSegments.fill(0);
    mNumberOfSegments = 0;
    calculateLayout();
}

void ZRMovieProgressView::beginDeleteBackward() {
    if (mNumberOfSegments == 0) {
        return;
    }
    // The segment data stays untouched until the deletion is finished, so cancelling only has to
    // drop the flag.
    mDeleting = true;
    setNeedsDisplay();
}

void ZRMovieProgressView::finishDeleteBackward() {
    if (!mDeleting) {
        return;
    }
    mDeleting = false;
    // The bar may have been emptied by clear or setProgresses while the deletion was waiting.
    if (mNumberOfSegments > 0) {
        --mNumberOfSegments;
        // Zeroed so that the slot starts empty if it is counted again.
        mProgressInSegments[mNumberOfSegments] = 0;
    }
    calculateLayout();
}

void ZRMovieProgressView::cancelDeleteBackward() {
    if (!mDeleting) {
        return;
    }
    mDeleting = false;
    setNeedsDisplay();
}

void ZRMovieProgressView::startShining() {
    if (mTimer) {
        return;
    }
    // The view owns the timer, so a strong reference in its callback would keep the view alive for
    // good.
    std::weak_ptr<ZRMovieProgressView> weak = std::static_pointer_cast<ZRMovieProgressView>(shared_from_this());
    mTimer = pf::Timer::scheduled(kShiningInterval, true, [weak](pf::Timer&) {
        if (auto self = weak.lock()) {
            self->shine();
        }
    });
}

void ZRMovieProgressView::stopShining() {
    if (mTimer) {
        mTimer->invalidate();
        mTimer.reset();
    }
    // Hides the cursor if the timer stopped during its visible half.
    mShined = false;
    setNeedsDisplayInRect(mShiningRect);
}

void ZRMovieProgressView::shine() {
    mShined = !mShined;
    // A blink repaints only the cursor's strip, not the whole bar.
    setNeedsDisplayInRect(mShiningRect);
}

pf::CGFloat ZRMovieProgressView::widthOfTicks(std::uint64_t ticks) const {
    const double width = double(bounds().size.width);
    // Rounds to the nearest point: on a 320-point bar 31 ticks give 66.13, so 66.
    return pf::CGFloat(std::floor(double(ticks) * width / kTicksAcross + 0.5));
}

void ZRMovieProgressView::calculateLayout() {
    const pf::CGFloat height = bounds().size.height;
    const pf::CGFloat filled = widthOfTicks(totalProgress());
    mTotalProgressRect = pf::CGRectMake(0, 0, filled, height);
    // The cursor starts where the fill ends. On a 320-point bar, segments of 30 and 45 ticks fill
    // 160 points and the cursor covers 160 to 165; at 150 ticks it falls just outside the bar.
    mShiningRect = pf::CGRectMake(filled, 0, kShiningWidth, height);
    setNeedsDisplay();
}

void ZRMovieProgressView::layoutSubviews() {
    calculateLayout();
}

void ZRMovieProgressView::drawRect(pf::CGRect rect) {
    auto context = pf::UIGraphicsGetCurrentContext();
    if (!context) {
        return;
    }
    const pf::CGSize size = bounds().size;

    // Painted before the fill, so the mark disappears under it once the recording passes that
    // point.
    const pf::CGFloat mark = pf::CGFloat(std::floor(double(size.width) * kValidLinePosition));
    if (withinHorizontally(rect, mark)) {
        strokeVerticalLine(context, mark, size.height, mValidLineColor);
    }

    if (mNumberOfSegments > 0) {
        const pf::CGRect filled = pf::CGRectIntersection(rect, mTotalProgressRect);
        if (!pf::CGRectIsEmpty(filled)) {
            pf::CGContextSetFillColorWithColor(context, mTintColor);
            pf::CGContextFillRect(context, filled);
        }
        if (mDeleting) {
            // The red part is measured back from the end of the fill. With 30 and 45 ticks on 320
            // points the last segment is 96 wide and covers 64 to 160.
            const pf::CGFloat last = widthOfTicks(mProgressInSegments[mNumberOfSegments - 1]);
            const pf::CGRect deleting = pf::CGRectMake(mTotalProgressRect.size.width - last, 0, last, size.height);
            if (pf::CGRectIntersectsRect(rect, deleting)) {
                pf::CGContextSetFillColorWithColor(context, mDeletingColor);
                pf::CGContextFillRect(context, deleting);
            }
        }
        // The running end is rounded only for drawing, so errors do not add up. On a 100-point bar
        // three one-tick segments end at 2, whereas rounding each width first would give 3.
        double end = 0;
        for (unsigned i = 0; i < mNumberOfSegments; ++i) {
            end += double(size.width) * mProgressInSegments[i] / kTicksAcross;
            const pf::CGFloat x = pf::CGFloat(std::floor(end + 0.5));
            if (withinHorizontally(rect, x)) {
                strokeVerticalLine(context, x, size.height, mSeparatorColor);
            }
        }
    }

    // Comes last so that the cursor lies over the final separator, which is centred on its left
    // edge.
    if (mShined && !mDeleting && pf::CGRectIntersectsRect(rect, mShiningRect)) {
        pf::CGContextSetFillColorWithColor(context, mShiningColor);
        pf::CGContextFillRect(context, mShiningRect);
    }
}
