/*
 * Measures and paints a string inside a view. The setters store a value and ask for a redraw, and
 * no measurement is kept, so sizes are worked out afresh from the current fields. Drawing runs
 * from drawRect through textRectForBounds, which measures with textSize and centres the result
 * vertically, to drawTextInRect, which paints it. sizeThatFits uses the same textSize, so a label
 * sized by it and a label being drawn follow one measuring rule.
 */
#include "platform/ui/kit/UILabel.h"

#include <cmath>

#include "platform/ui/base/TextMeasurer.h"
#include "platform/ui/base/UIStringDrawing.h"
#include "platform/ui/graphics/TextDrawing.h"
#include "platform/ui/graphics/UIGraphics.h"

namespace pf {

bool UILabel::initWithFrame(CGRect frame) {
    if (!UIView::initWithFrame(frame)) {
        return false;
    }
    setUserInteractionEnabled(false);
    setContentMode(UIViewContentModeRedraw);
    return true;
}

void UILabel::setText(const std::string& text) {
    mText = text;
    setNeedsDisplay();
}

void UILabel::setFont(const UIFont& font) {
    mFont = font;
    setNeedsDisplay();
}

void UILabel::setTextColor(const UIColor& color) {
    mTextColor = color;
    setNeedsDisplay();
}

void UILabel::setHighlightedTextColor(std::optional<UIColor> color) {
    mHighlightedTextColor = color;
    setNeedsDisplay();
}

void UILabel::setHighlighted(bool highlighted) {
    mHighlighted = highlighted;
    setNeedsDisplay();
}

void UILabel::setShadowColor(std::optional<UIColor> color) {
    mShadowColor = color;
    setNeedsDisplay();
}

void UILabel::setShadowOffset(CGSize offset) {
    mShadowOffset = offset;
    setNeedsDisplay();
}

void UILabel::setTextAlignment(UITextAlignment alignment) {
    mAlignment = alignment;
    setNeedsDisplay();
}

void UILabel::setLineBreakMode(UILineBreakMode mode) {
    mLineBreakMode = mode;
    setNeedsDisplay();
}

void UILabel::setNumberOfLines(long lines) {
    // A negative count is stored as 0, which drawTextInRect turns into a limit of 1 << 20 lines.
    mNumberOfLines = lines < 0 ? 0 : lines;
    setNeedsDisplay();
}

CGSize UILabel::textSize(CGSize room) const {
    if (mText.empty()) {
        return CGSizeZero;
    }
    // A single line is measured by width and break mode alone. The height of the room plays no
    // part, so the result can be taller than the bounds.
    if (mNumberOfLines == 1) {
        return UIStringDrawing::sizeWithFont(mText, mFont, room.width, mLineBreakMode);
    }
    // Up to the number of lines (each as tall as its own text: a line with Chinese in it is taller), the whole
    // ones that fit the height.
    TextBox box = TextMeasurer::shared().layout(mText, mFont, UIStringDrawing::wrapWidthFromPoints(room.width),
                                                UILineBreakModeWordWrap, int(std::min<long>(mNumberOfLines, 1 << 20)));
    return UIStringDrawing::sizeOfLines(box, room.height);
}

CGRect UILabel::textRectForBounds(CGRect bounds, long) const {
    CGSize size = textSize(bounds.size);
    size.width = std::min(size.width, bounds.size.width);
    // Rounding down keeps the origin's offset whole: text 21 high in bounds 44 high starts at 11,
    // not 11.5. Text taller than the bounds gets a negative offset and overhangs at both ends.
    return CGRectMake(bounds.origin.x, bounds.origin.y + std::floor((bounds.size.height - size.height) / 2), size.width,
                      size.height);
}

void UILabel::drawTextInRect(CGRect rect) {
    auto c = UIGraphicsGetCurrentContext();
    // The alignment places each line across the whole width.
    rect.origin.x = bounds().origin.x;
    rect.size.width = bounds().size.width;
    // More than one line wraps by words and cuts the last line that fits by the mode (the layout then takes the
    // mode's ellipsis on that line only).
    int lines = mNumberOfLines > 0 ? int(std::min<long>(mNumberOfLines, 1 << 20)) : 1 << 20;
    // The shadow goes first so that the text is painted over it.
    if (mShadowColor) {
        CGContextSetFillColorWithColor(c, *mShadowColor);
        UIStringDrawing::drawInContext(c, mText, CGRectOffset(rect, mShadowOffset.width, mShadowOffset.height), mFont,
                                       mLineBreakMode, mAlignment, lines);
    }
    // The fill colour is set again because the shadow may have changed it. A highlighted label
    // with no highlighted colour keeps its ordinary one.
    CGContextSetFillColorWithColor(c, mHighlighted && mHighlightedTextColor ? *mHighlightedTextColor : mTextColor);
    UIStringDrawing::drawInContext(c, mText, rect, mFont, mLineBreakMode, mAlignment, lines);
}

void UILabel::drawRect(CGRect) {
    if (mText.empty()) {
        UIView::drawRect(bounds());
        return;
    }
    drawTextInRect(textRectForBounds(bounds(), mNumberOfLines));
}

CGSize UILabel::sizeThatFits(CGSize size) const {
    // A width or height of zero or less means no limit in that direction, so {0, 0} measures the
    // text unconstrained.
    if (size.width <= 0) {
        size.width = 1e6f;
    }
    if (size.height <= 0) {
        size.height = 1e6f;
    }
    return textSize(size);
}

std::string UILabel::description() const {
    std::string d = UIView::description();
    // The text goes in before the last character of the base description, which must therefore not
    // be empty.
    d.insert(d.size() - 1, "; text = '" + mText + "'");
    return d;
}

} // namespace pf
