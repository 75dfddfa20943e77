/*
 * Measures plain text lazily: the setters only mark the layout, and layoutIfNeeded then computes
 * both sizes, so sizes read before it are out of date.
 */
#include "core/services/ZRPlainRichText.h"

#include "platform/ui/base/UIStringDrawing.h"

std::shared_ptr<ZRPlainRichText> ZRPlainRichText::initWithText(std::string text) {
    return std::make_shared<ZRPlainRichText>(std::move(text));
}

void ZRPlainRichText::setContrainedWidth(float width) {
    // The fraction is dropped before comparing, so going from 200.2 to 200.9 stays at 200 and
    // causes no new layout.
    const int whole = static_cast<int>(width);
    if (whole == mWidth) return;
    mWidth = whole;
    mNeedsLayout = true;
}

void ZRPlainRichText::setFont(const pf::UIFont& font) {
    if (font == mFont) return;
    mFont = font;
    mNeedsLayout = true;
}

void ZRPlainRichText::layoutIfNeeded() {
    if (!mNeedsLayout) return;
    mNeedsLayout = false;
    // Measured before the empty-text return, so an empty text still has a line height.
    mMinCharSize = pf::UIStringDrawing::sizeWithFont("i", mFont);
    if (mText.empty()) {
        mSize = pf::CGSize{0, 0};
        return;
    }
    const pf::CGSize bounds{static_cast<pf::CGFloat>(mWidth), 1.0e7f};
    mSize = pf::UIStringDrawing::sizeWithFont(mText, mFont, bounds, pf::UILineBreakModeWordWrap);
}
