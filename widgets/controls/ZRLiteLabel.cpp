/*
 * Measures the text once, when it is set, and uses that stored size for the drawing rectangle and
 * for sizeToFit. The setters for font, colour and alignment only store their value and ask for no
 * redraw, so they belong before setText.
 */
#include "widgets/controls/ZRLiteLabel.h"

#include <cfloat>
#include <cmath>

#include "app/globals/ZRGlobals.h"
#include "platform/ui/base/UIStringDrawing.h"
#include "platform/ui/graphics/TextDrawing.h"
#include "platform/ui/graphics/UIGraphics.h"

bool ZRLiteLabel::initWithFrame(pf::CGRect frame) {
    if (!pf::UIView::initWithFrame(frame)) {
        return false;
    }
    setBackgroundColor(gColorClear);
    setClipsToBounds(true);
    mFont = pf::UIFont::systemFontOfSize(10);
    mTextAlignment = pf::UITextAlignmentLeft;
    return true;
}

void ZRLiteLabel::setText(const Text& text) {
    if (text == mText) {
        return;
    }
    mText = text;
    // The unlimited room keeps a long text from being cut in the measure; only drawing cuts it to
    // the view's width.
    mTextSize = mText ? pf::UIStringDrawing::sizeWithFont(*mText, mFont, pf::CGSizeMake(FLT_MAX, FLT_MAX),
                                                          pf::UILineBreakModeClip)
                      : pf::CGSizeZero;
    setNeedsDisplay();
}

void ZRLiteLabel::drawRect(pf::CGRect rect) {
    const pf::CGRect b = bounds();
    if (!pf::CGRectIntersectsRect(b, rect) || !mText) {
        return;
    }
    auto context = pf::UIGraphicsGetCurrentContext();
    if (!context) {
        return;
    }
    // Without a colour the text takes whatever fill colour the context holds.
    if (mTextColor) {
        pf::CGContextSetFillColorWithColor(context, *mTextColor);
    }
    pf::UIStringDrawing::drawInRect(*mText, textRect(), mFont, pf::UILineBreakModeTailTruncation,
                                    pf::UITextAlignment(mTextAlignment));
}

pf::CGRect ZRLiteLabel::textRect() const {
    const pf::CGRect b = bounds();
    // Only the leftover height is made whole, so the top can fall on a half point: 20 less 13
    // leaves 7, giving 3.5. A text taller than the view gets a negative top.
    const pf::CGFloat y = pf::CGFloat(std::trunc(b.size.height - mTextSize.height)) * 0.5f;
    return pf::CGRectMake(0, y, b.size.width, mTextSize.height);
}

void ZRLiteLabel::sizeToFit() {
    pf::CGRect f = frame();
    f.size.width = std::ceil(mTextSize.width);
    // The height can grow but not shrink, while the width follows the text, down to 0 without one.
    f.size.height = std::ceil(std::max(f.size.height, mTextSize.height));
    setFrame(f);
}

void ZRLiteLabel::layoutSubviews() {
    setNeedsDisplay();
}
