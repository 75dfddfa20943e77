/*
 * Lays out, draws and edits wrapped text inside a scroll view. Keyboard edits come in through
 * UITextInput, whose hooks ask the delegate, redraw, measure the content again and report the
 * change. Focus requests pass the delegate's veto first; the didBecome and didResign hooks then
 * flip mEditing, which decides whether drawRect shows a caret or selection. Measuring and drawing
 * share the font, padding and word wrapping, and must keep doing so for the content size to match
 * the drawn lines.
 */
#include "platform/ui/kit/UITextView.h"

#include <cmath>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Utf16.h"
#include "platform/ui/base/UINotifications.h"
#include "platform/ui/base/UIStringDrawing.h"
#include "platform/ui/graphics/TextDrawing.h"
#include "platform/ui/graphics/UIGraphics.h"
#include "platform/ui/kit/UITouch.h"

namespace pf {
namespace {

constexpr CGFloat kLinePadding = 5;
constexpr CGFloat kTopInset = 8;
constexpr CGFloat kVerticalInsets = 16;

} // namespace

bool UITextView::initWithFrame(CGRect frame) {
    if (!UIScrollView::initWithFrame(frame)) {
        return false;
    }
    setBackgroundColor(UIColor::whiteColor());
    // The lines wrap differently at another size, so the text is drawn afresh rather than
    // stretched.
    setContentMode(UIViewContentModeRedraw);
    updateContentSize();
    return true;
}

void UITextView::setText(const std::string& text) {
    storeText(text);
    updateContentSize();
    setNeedsDisplay();
}

void UITextView::setFont(const UIFont& font) {
    mFont = font;
    updateContentSize();
    setNeedsDisplay();
}

void UITextView::setTextColor(const UIColor& color) {
    mTextColor = color;
    setNeedsDisplay();
}

void UITextView::setTextAlignment(UITextAlignment alignment) {
    mAlignment = alignment;
    setNeedsDisplay();
}

void UITextView::setEditable(bool editable) {
    mEditable = editable;
    // mEditable is already false here, so canBecomeFirstResponder answers no while the delegate
    // hears that editing ends.
    if (!editable && isFirstResponder()) {
        resignFirstResponder();
    }
}

void UITextView::setDelegate(const std::shared_ptr<UITextViewDelegate>& delegate) {
    mTextDelegate = delegate;
    UIScrollView::setDelegate(delegate);
}

CGFloat UITextView::textHeight() const {
    // A view 320 wide wraps at 310; one narrower than the padding still measures at 1, never at
    // zero or less.
    CGFloat width = std::max<CGFloat>(1, bounds().size.width - 2 * kLinePadding);
    CGFloat oneLine = std::ceil(mFont.lineHeight());
    if (text().empty()) {
        return oneLine;
    }
    CGSize size = UIStringDrawing::sizeWithFont(text(), mFont, CGSizeMake(width, 1e7f), UILineBreakModeWordWrap);
    return std::max(oneLine, size.height);
}

void UITextView::updateContentSize() {
    CGSize size = CGSizeMake(bounds().size.width, textHeight() + kVerticalInsets);
    // Layout calls this on every pass, so an unchanged size is not set again.
    if (!CGSizeEqualToSize(size, contentSize())) {
        setContentSize(size);
    }
}

void UITextView::setFrame(CGRect frame) {
    CGFloat oldWidth = bounds().size.width;
    UIScrollView::setFrame(frame);
    // Only the width affects wrapping; a new height alone leaves the content size as it is.
    if (bounds().size.width != oldWidth) {
        updateContentSize();
    }
}

void UITextView::layoutSubviews() {
    UIScrollView::layoutSubviews();
    updateContentSize();
}

void UITextView::drawRect(CGRect) {
    // An empty text being edited goes on, because its caret must still be drawn.
    if (text().empty() && !mEditing) {
        UIView::drawRect(bounds());
        return;
    }
    CGRect rect = CGRectMake(kLinePadding, kTopInset, bounds().size.width - 2 * kLinePadding, textHeight());
    if (mEditing) {
        drawTextSelection(text(), rect, mFont, UILineBreakModeWordWrap, mAlignment, 0, selectedRange());
    }
    if (text().empty()) {
        return;
    }
    auto c = UIGraphicsGetCurrentContext();
    CGContextSetFillColorWithColor(c, mTextColor);
    UIStringDrawing::drawInContext(c, text(), rect, mFont, UILineBreakModeWordWrap, mAlignment, 0);
    if (mEditing) {
        drawSelectedText(text(), rect, mFont, UILineBreakModeWordWrap, mAlignment, 0, selectedRange());
    }
}

// ---- editing

bool UITextView::becomeFirstResponder() {
    if (isFirstResponder()) {
        return true;
    }
    if (!canBecomeFirstResponder() || !window()) {
        return false;
    }
    // Holds the view for the length of the call, since the delegate may drop its last other owner.
    auto keep = self();
    if (auto d = delegate(); d && !d->textViewShouldBeginEditing(*this)) {
        return false;
    }
    return UIScrollView::becomeFirstResponder();
}

bool UITextView::resignFirstResponder() {
    if (!isFirstResponder()) {
        return true;
    }
    auto keep = self();
    if (auto d = delegate(); d && !d->textViewShouldEndEditing(*this)) {
        return false;
    }
    return UIScrollView::resignFirstResponder();
}

void UITextView::didBecomeFirstResponder() {
    auto keep = self();
    // Set before the delegate is called, so isEditing() is already true inside
    // textViewDidBeginEditing.
    mEditing = true;
    setNeedsDisplay();
    if (auto d = delegate()) {
        d->textViewDidBeginEditing(*this);
    }
    NotificationCenter::defaultCenter().postNotification(UITextViewTextDidBeginEditingNotification, keep);
}

void UITextView::didResignFirstResponder() {
    auto keep = self();
    mEditing = false;
    // The composition ends before the delegate and observers hear that editing is over.
    unmarkText();
    setNeedsDisplay();
    if (auto d = delegate()) {
        d->textViewDidEndEditing(*this);
    }
    NotificationCenter::defaultCenter().postNotification(UITextViewTextDidEndEditingNotification, keep);
}

bool UITextView::shouldChangeText(Range range, const std::string& text) {
    auto keep = self();
    auto d = delegate();
    // A missing or already released delegate counts as consent.
    return !d || d->textViewShouldChangeTextInRange(*this, range, text);
}

void UITextView::didChangeSelection() {
    auto keep = self();
    setNeedsDisplay();
    if (auto d = delegate()) {
        d->textViewDidChangeSelection(*this);
    }
}

void UITextView::didChangeText() {
    auto keep = self();
    // Must come before the scroll below, which needs the bottom of the new content.
    updateContentSize();
    setNeedsDisplay();
    // Both sides count UTF-16 units: "é" is 1 here though it takes 2 bytes in the stored UTF-8. An
    // edit in the middle of the text does not scroll.
    if (selectedRange().location == utf16Length(text()) && contentSize().height > bounds().size.height) {
        setContentOffset(CGPointMake(contentOffset().x, maximumContentOffset().y));
    }
    if (auto d = delegate()) {
        d->textViewDidChange(*this);
    }
    NotificationCenter::defaultCenter().postNotification(UITextViewTextDidChangeNotification, keep);
}

void UITextView::returnKeyPressed() {
    // Goes through change() with asking left on, so the delegate can refuse the line break, and a
    // selection is replaced by it.
    change(selectedRange(), "\n");
}

void UITextView::touchesEnded(UITouch& touch, UIEvent* event) {
    auto keep = self();
    // A finger lifted outside the bounds does not start editing.
    if (mEditable && !isFirstResponder() && CGRectContainsPoint(bounds(), touch.locationInView(this))) {
        becomeFirstResponder();
    }
    UIScrollView::touchesEnded(touch, event);
}

std::string UITextView::description() const {
    std::string d = UIView::description();
    // Inserts before the base description's last character, so "<X>" would become "<X; text =
    // 'hi'>"; the base string must not be empty.
    d.insert(d.size() - 1, "; text = '" + text() + "'");
    return d;
}

} // namespace pf
