/*
 * Snaps content heights down to whole line steps before the base class stores them, using a line
 * height refreshed whenever the font is set.
 */
#include "widgets/text/ZRInternalTextView.h"

#include <cmath>

bool ZRInternalTextView::initWithFrame(pf::CGRect frame) {
    if (!pf::UITextView::initWithFrame(frame)) {
        return false;
    }
    mLineHeight = font().ascender() - font().descender();
    return true;
}

void ZRInternalTextView::setFont(const pf::UIFont& font) {
    // Updated first, so that any content size set while the base class takes the font uses the new
    // height.
    mLineHeight = font.ascender() - font.descender();
    pf::UITextView::setFont(font);
}

void ZRInternalTextView::setContentInset(pf::UIEdgeInsets) {
    pf::UITextView::setContentInset(pf::UIEdgeInsetsZero);
}

void ZRInternalTextView::setContentSize(pf::CGSize size) {
    const double step = double(mLineHeight) + 1;
    // With a line height of 20 the step is 21, so 50 holds 2 lines and becomes 42.
    double lines = step > 0 ? std::floor(double(size.height) / step) : 0;
    if (!(lines > 0)) { // also a height or a step that is not a number
        lines = 0;
    }
    size.height = pf::CGFloat(std::floor(step * lines + 0.5));
    pf::UITextView::setContentSize(size);
}
