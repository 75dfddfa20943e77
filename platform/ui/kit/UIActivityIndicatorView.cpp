/*
 * Draws a still spinner of twelve fading spokes and shows or hides it as it is started and
 * stopped. The style picks the size and the default colour, and a colour set by the caller takes
 * precedence over the style's. Starting and stopping change just a flag and the hidden state, so
 * nothing here runs a timer or asks for frames.
 */
#include "platform/ui/kit/UIActivityIndicatorView.h"

#include <cmath>

#include "platform/ui/graphics/UIGraphics.h"

namespace pf {

std::shared_ptr<UIActivityIndicatorView> UIActivityIndicatorView::create(UIActivityIndicatorViewStyle style) {
    auto view = std::make_shared<UIActivityIndicatorView>();
    if (!view->initWithActivityIndicatorStyle(style)) {
        return nullptr;
    }
    return view;
}

bool UIActivityIndicatorView::initWithFrame(CGRect frame) {
    if (!UIView::initWithFrame(frame)) {
        return false;
    }
    setUserInteractionEnabled(false);
    setOpaque(false);
    setHidden(true); // stopped
    return true;
}

bool UIActivityIndicatorView::initWithActivityIndicatorStyle(UIActivityIndicatorViewStyle style) {
    // The range check relies on the styles being the consecutive values 0 to 2. A value of 7
    // becomes white here and gives a 20-point view, whereas setActivityIndicatorViewStyle ignores
    // it and keeps the current style.
    if (style < UIActivityIndicatorViewStyleWhiteLarge || style > UIActivityIndicatorViewStyleGray) {
        style = UIActivityIndicatorViewStyleWhite;
    }
    mStyle = style;
    CGSize size = sizeForStyle(style);
    return initWithFrame(CGRectMake(0, 0, size.width, size.height));
}

CGSize UIActivityIndicatorView::sizeForStyle(UIActivityIndicatorViewStyle style) {
    return style == UIActivityIndicatorViewStyleWhiteLarge ? CGSizeMake(37, 37) : CGSizeMake(20, 20);
}

void UIActivityIndicatorView::setActivityIndicatorViewStyle(UIActivityIndicatorViewStyle style) {
    if (style < UIActivityIndicatorViewStyleWhiteLarge || style > UIActivityIndicatorViewStyleGray) {
        return;
    }
    // A new style redraws but does not resize. A 20-point view switched from white to large keeps
    // its frame, and its line width goes from 2 to 1.6 points.
    if (style != mStyle) {
        mStyle = style;
        setNeedsDisplay();
    }
}

void UIActivityIndicatorView::setColor(std::optional<UIColor> color) {
    mColor = std::move(color);
    setNeedsDisplay();
}

void UIActivityIndicatorView::setHidesWhenStopped(bool hides) {
    mHidesWhenStopped = hides;
    // While the spinner runs only the flag is stored; stopAnimating reads it later.
    if (!mAnimating) {
        setHidden(hides);
    }
}

void UIActivityIndicatorView::startAnimating() {
    if (mAnimating) {
        return;
    }
    mAnimating = true;
    setHidden(false);
}

void UIActivityIndicatorView::stopAnimating() {
    if (!mAnimating) {
        return;
    }
    mAnimating = false;
    if (mHidesWhenStopped) {
        setHidden(true);
    }
}

CGSize UIActivityIndicatorView::sizeThatFits(CGSize) const {
    return sizeForStyle(mStyle);
}

void UIActivityIndicatorView::drawRect(CGRect) {
    auto c = UIGraphicsGetCurrentContext();
    if (!c) {
        return;
    }
    UIColor color = mColor ? *mColor
                           : (mStyle == UIActivityIndicatorViewStyleGray ? UIColor::colorWithWhite(0.5f, 1)
                                                                         : UIColor::whiteColor());
    CGRect b = bounds();
    CGFloat side = std::min(b.size.width, b.size.height);
    if (side <= 0) {
        return;
    }
    CGFloat cx = b.origin.x + b.size.width / 2, cy = b.origin.y + b.size.height / 2;
    // At 20 points a spoke runs from 4.5 to 9 from the centre, and its round cap, half the line
    // width of 2, takes it to the edge at 10.
    CGFloat outer = side / 2, inner = outer * 0.45f;
    CGContextSetLineWidth(c, side * (mStyle == UIActivityIndicatorViewStyleWhiteLarge ? 0.08f : 0.1f));
    CGContextSetLineCap(c, kCGLineCapRound);
    for (int i = 0; i < 12; ++i) {
        // The first spoke points straight up and the rest follow in steps of 30 degrees, their
        // alpha falling from 1 to 0.34 of the colour's own.
        double angle = -M_PI / 2 + i * M_PI / 6;
        UIColor spoke = color;
        spoke.a = color.a * CGFloat(1.0 - i * 0.06);
        CGContextSetStrokeColorWithColor(c, spoke);
        CGFloat dx = CGFloat(std::cos(angle)), dy = CGFloat(std::sin(angle));
        CGContextBeginPath(c);
        CGContextMoveToPoint(c, cx + dx * inner, cy + dy * inner);
        CGContextAddLineToPoint(c, cx + dx * (outer - side * 0.05f), cy + dy * (outer - side * 0.05f));
        CGContextStrokePath(c);
    }
}

} // namespace pf
