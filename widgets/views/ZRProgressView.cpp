/*
 * Draws a circular track and a progress arc from two stored paths. Layout builds both from the
 * bounds, a large enough change of progress rebuilds the arc, and drawing only strokes what is
 * there.
 */
#include "widgets/views/ZRProgressView.h"

#include <algorithm>
#include <cmath>

#include "app/globals/ZRGlobals.h"
#include "platform/ui/graphics/CGPath.h"
#include "platform/ui/graphics/UIGraphics.h"

namespace {

constexpr float kShownProgress = 0.01f;
// With y pointing down, a quarter turn from the positive x axis points to the bottom.
constexpr pf::CGFloat kSixOClock = pf::CGFloat(M_PI) / 2;

} // namespace

bool ZRProgressView::initWithFrame(pf::CGRect frame) {
    if (!pf::UIView::initWithFrame(frame)) {
        return false;
    }
    setBackgroundColor(gColorClear);
    mProgress = 0;
    return true;
}

pf::CGPoint ZRProgressView::circleCenter() const {
    const pf::CGRect b = bounds();
    return pf::CGPointMake(b.size.width / 2, b.size.height / 2);
}

pf::CGFloat ZRProgressView::circleRadius() const {
    // Taking 5 off the width leaves room for half the default stroke on each side: at width 45 the
    // radius is 20 and the stroke reaches 22.5. Widths under 5 give 0.
    return std::max((bounds().size.width - 5) / 2, pf::CGFloat(0));
}

void ZRProgressView::layoutSubviews() {
    mBackCircle = pf::UIBezierPath::bezierPathWithArcCenter(circleCenter(), circleRadius(), kSixOClock,
                                                            kSixOClock + 2 * pf::CGFloat(M_PI), true);
    mBackCircle->lineWidth = mLineWidth;
    createProgressCircleIfNeeded();
    setNeedsDisplay();
}

void ZRProgressView::createProgressCircleIfNeeded() {
    if (!(mProgress >= kShownProgress)) {
        return;
    }
    // A progress of 0.25 sweeps a quarter turn, from the bottom to 9 o'clock.
    const pf::CGFloat turn = std::min(mProgress, 1.f) * 2 * pf::CGFloat(M_PI);
    mProgressCircle =
        pf::UIBezierPath::bezierPathWithArcCenter(circleCenter(), circleRadius(), kSixOClock, kSixOClock + turn, true);
    mProgressCircle->lineWidth = mLineWidth;
}

void ZRProgressView::setProgress(float progress) {
    if (std::isnan(progress)) {
        progress = 0;
    }
    const float previous = mProgress;
    mProgress = progress;
    if (std::fabs(progress - previous) >= kShownProgress) {
        createProgressCircleIfNeeded();
        setNeedsDisplay();
    }
}

void ZRProgressView::drawRect(pf::CGRect) {
    auto context = pf::UIGraphicsGetCurrentContext();
    // There is no track before the first layout.
    if (!context || !mBackCircle) {
        return;
    }
    pf::CGContextSetStrokeColorWithColor(context, mBackColor);
    mBackCircle->stroke();
    // The progress is tested again because an earlier arc may still be stored.
    if (mProgress >= kShownProgress && mProgressCircle) {
        pf::CGContextSetStrokeColorWithColor(context, mProgressColor);
        mProgressCircle->stroke();
    }
}
