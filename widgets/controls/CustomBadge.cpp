/*
 * Draws a small pill-shaped badge with a short text, sized to that text. The factory functions go
 * through one template to an initWithString overload, and these all end in initCommon, which
 * stores the look and then sizes the view. Drawing later uses the stored colours, font and
 * roundness, and paints the body, the optional frame and the text in that order. Changing the text
 * through autoBadgeSizeWithString both resizes the badge and requests a redraw.
 */
#include "widgets/controls/CustomBadge.h"

#include <cmath>

#include "platform/foundation/Utf16.h"
#include "platform/ui/base/UIStringDrawing.h"
#include "platform/ui/graphics/TextDrawing.h"
#include "platform/ui/graphics/UIGraphics.h"
#include "platform/ui/kit/UIScreen.h"

namespace {

// Used for both the body and the frame of a badge made with an explicit rectangle, so there the
// frame blends into the body.
const pf::UIColor kSoftRed = pf::UIColor::colorWithRed(1.0f, 0.4118f, 0.4f, 1);

// The argument types select the initWithString overload, which is why callers write the scale as a
// pf::CGFloat. If initialisation declines, the half-made badge is dropped and null is returned.
template <class... Args> std::shared_ptr<CustomBadge> makeBadge(const Args&... args) {
    auto badge = std::make_shared<CustomBadge>();
    if (!badge->initWithString(args...)) {
        return nullptr;
    }
    return badge;
}

} // namespace

std::shared_ptr<CustomBadge> CustomBadge::customBadgeWithString(const std::string& text) {
    return makeBadge(text, pf::CGFloat(1), true);
}

std::shared_ptr<CustomBadge> CustomBadge::customBadgeWithString(const std::string& text, pf::CGRect frame) {
    return makeBadge(text, pf::CGFloat(1), true, frame);
}

std::shared_ptr<CustomBadge> CustomBadge::customBadgeWithString(const std::string& text, const pf::UIColor& stringColor,
                                                                const pf::UIColor& insetColor, bool badgeFrame,
                                                                const pf::UIColor& badgeFrameColor, pf::CGFloat scale,
                                                                bool shining) {
    return makeBadge(text, stringColor, insetColor, badgeFrame, badgeFrameColor, scale, shining);
}

// The 25 by 25 size is only a starting value; the sizing at the end of initCommon replaces it.
bool CustomBadge::initWithString(const std::string& text, pf::CGFloat scale, bool shining) {
    return initCommon(pf::CGRectMake(0, 0, 25, 25), text, pf::UIColor::whiteColor(), true, pf::UIColor::whiteColor(),
                      pf::UIColor::redColor(), scale, shining);
}

// Only the origin of the given frame lasts, since the size is recomputed from the text.
bool CustomBadge::initWithString(const std::string& text, pf::CGFloat scale, bool shining, pf::CGRect frame) {
    return initCommon(frame, text, pf::UIColor::whiteColor(), true, kSoftRed, kSoftRed, scale, shining);
}

bool CustomBadge::initWithString(const std::string& text, const pf::UIColor& stringColor, const pf::UIColor& insetColor,
                                 bool badgeFrame, const pf::UIColor& badgeFrameColor, pf::CGFloat scale, bool shining) {
    // Here the frame colour comes before the inset colour, the reverse of this method's own
    // parameters. Both have the same type, so a mix-up would compile.
    return initCommon(pf::CGRectMake(0, 0, 25, 25), text, stringColor, badgeFrame, badgeFrameColor, insetColor, scale,
                      shining);
}

bool CustomBadge::initCommon(pf::CGRect frame, const std::string& text, const pf::UIColor& stringColor, bool badgeFrame,
                             const pf::UIColor& badgeFrameColor, const pf::UIColor& insetColor, pf::CGFloat scale,
                             bool shining) {
    if (!pf::UIView::initWithFrame(frame)) {
        return false;
    }
    // Matches the layer's pixels to the screen, so that the curves and text are drawn at full
    // resolution.
    layer()->setContentsScale(pf::UIScreen::mainScreen().scale());
    // The pill does not fill its rectangle, so the corners must let what is behind show through.
    setBackgroundColor(pf::UIColor::clearColor());
    mBadgeText = text;
    mBadgeTextColor = stringColor;
    mBadgeFrame = badgeFrame;
    mBadgeFrameColor = badgeFrameColor;
    mBadgeInsetColor = insetColor;
    mBadgeCornerRoundness = 0.4f;
    mBadgeScaleFactor = scale;
    mBadgeShining = shining;
    mLineWidth = 2;
    mFont = pf::UIFont::boldSystemFontOfSize(12);
    // Has to come last: it reads the scale factor and font set above.
    autoBadgeSizeWithString(text);
    return true;
}

// The scale changes the box but not the font. The origin is kept, so a longer text grows the badge
// to the right.
void CustomBadge::autoBadgeSizeWithString(const std::string& text) {
    // A scale that is negative, infinite or not a number counts as 0, which gives an empty box
    // instead of an invalid frame.
    const pf::CGFloat s = std::isfinite(mBadgeScaleFactor) && mBadgeScaleFactor > 0 ? mBadgeScaleFactor : 0;
    // Counts UTF-16 units, so a single emoji outside the basic plane counts as 2 and takes the
    // measured branch below.
    const std::size_t n = pf::utf16Length(text);
    pf::CGSize size;
    if (n == 0) {
        size = pf::CGSizeMake(15 * s, 15 * s);
    } else if (n == 1) {
        size = pf::CGSizeMake(20 * s, 20 * s);
    } else {
        const pf::CGFloat w = pf::UIStringDrawing::sizeWithFont(text, mFont).width;
        // Adds 1 point per unit and 10 for the ends: two digits measuring 14 give 14 + 2 + 10 = 26
        // wide and 20 high at scale 1.
        size = pf::CGSizeMake((w + pf::CGFloat(n) + 10) * s, 20 * s);
    }
    pf::CGRect rect = frame();
    rect.size = size;
    setFrame(rect);
    mBadgeText = text;
    // Needed because a new text can leave the size unchanged, as when one digit replaces another.
    setNeedsDisplay();
}

// Measures are taken from the bottom edge, which equals the height when the rectangle starts at y
// 0. For a height of 20 the radius is 8 and the margin 2, so both right-hand arcs centre on y 10
// and form a half circle, and likewise on the left. The path is left open along the top.
void CustomBadge::addRoundedPath(const pf::CGContextRef& c, pf::CGRect rect) const {
    const pf::CGFloat m = pf::CGRectGetMaxY(rect);
    const pf::CGFloat r = m * mBadgeCornerRoundness;
    const pf::CGFloat p = m * 0.1f;
    const pf::CGFloat minX = pf::CGRectGetMinX(rect), maxX = pf::CGRectGetMaxX(rect), minY = pf::CGRectGetMinY(rect);
    const auto pi = pf::CGFloat(M_PI);
    pf::CGContextBeginPath(c);
    pf::CGContextAddArc(c, maxX - p - r, minY + p + r, r, 3 * pi / 2, 0, 0);
    pf::CGContextAddArc(c, maxX - p - r, m - p - r, r, 0, pi / 2, 0);
    pf::CGContextAddArc(c, minX + p + r, m - p - r, r, pi / 2, pi, 0);
    pf::CGContextAddArc(c, minX + p + r, minY + p + r, r, pi, 3 * pi / 2, 0);
}

void CustomBadge::drawRoundedRectWithContext(const pf::CGContextRef& c, pf::CGRect rect) {
    // Saving and restoring keeps the fill colour from leaking into later drawing.
    pf::CGContextSaveGState(c);
    addRoundedPath(c, rect);
    pf::CGContextSetFillColorWithColor(c, mBadgeInsetColor);
    pf::CGContextFillPath(c);
    pf::CGContextRestoreGState(c);
}

void CustomBadge::drawFrameWithContext(const pf::CGContextRef& c, pf::CGRect rect) {
    pf::CGContextSetLineWidth(c, mLineWidth);
    pf::CGContextSetStrokeColorWithColor(c, mBadgeFrameColor);
    addRoundedPath(c, rect);
    // A fill closes an open path by itself but a stroke does not; without this call the top edge
    // would have no line.
    pf::CGContextClosePath(c);
    pf::CGContextStrokePath(c);
}

void CustomBadge::drawShineWithContext(const pf::CGContextRef& c, pf::CGRect rect) {
    pf::CGContextSaveGState(c);
    addRoundedPath(c, rect);
    pf::CGContextClip(c);
    const pf::CGFloat locations[] = {0, 0.4f};
    const pf::CGFloat components[] = {0.92f, 0.92f, 0.92f, 1.0f, 0.82f, 0.82f, 0.82f, 0.4f};
    auto gradient =
        pf::CGGradientCreateWithColorComponents(pf::CGColorSpaceCreateDeviceRGB(), components, locations, 2);
    const pf::CGFloat m = pf::CGRectGetMaxY(rect);
    pf::CGContextDrawLinearGradient(c, gradient, pf::CGPointMake(0, 0), pf::CGPointMake(0, m - m * 0.1f), 0);
    pf::CGContextRestoreGState(c);
}

// The order matters, since each step paints over the one before. An empty text leaves just the
// coloured body, which the sizing makes a small square box.
void CustomBadge::drawRect(pf::CGRect rect) {
    auto c = pf::UIGraphicsGetCurrentContext();
    if (!c) {
        return;
    }
    drawRoundedRectWithContext(c, rect);
    if (mBadgeFrame) {
        drawFrameWithContext(c, rect);
    }
    if (!mBadgeText.empty()) {
        const pf::CGSize text = pf::UIStringDrawing::sizeWithFont(mBadgeText, mFont);
        pf::CGContextSetFillColorWithColor(c, mBadgeTextColor);
        // Centres the text: 14 by 14 in a badge of 26 by 20 starts at (6, 3).
        pf::UIStringDrawing::drawAtPoint(
            mBadgeText, pf::CGPointMake((rect.size.width - text.width) / 2, (rect.size.height - text.height) / 2),
            mFont);
    }
}
