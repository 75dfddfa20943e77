/*
 * Draws and runs a one-line text field on top of UITextInput, which holds the text, the
 * composition and the selection. drawRect takes its rectangles from the geometry methods; the
 * text, selection and caret steps each recompute fontForDrawing and displayedText, so they line up
 * with one another. Focus changes come in two halves: becomeFirstResponder and
 * resignFirstResponder ask the delegate, then didBecomeFirstResponder and didResignFirstResponder
 * switch mEditing and report. Edits arrive from UITextInput through shouldChangeText,
 * didChangeSelection and didChangeText.
 */
#include "platform/ui/kit/UITextField.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/base/UINotifications.h"
#include "platform/ui/base/UIStringDrawing.h"
#include "platform/ui/graphics/TextDrawing.h"
#include "platform/ui/graphics/UIGraphics.h"
#include "platform/ui/kit/UITouch.h"

namespace pf {
namespace {

constexpr CGFloat kClearButtonSize = 19;
constexpr CGFloat kClearButtonMargin = 5;
// The margin and the button together, 5 + 19 = 24: text that stops here ends where the button
// begins, so the three values must change together.
constexpr CGFloat kClearButtonRoom = 24;
// The floor for shrinking when no minimum is set; without it fontForDrawing could go down to size
// zero in a rectangle of no width.
constexpr CGFloat kSmallestShrunkFont = 4;

UIColor placeholderGrey() {
    return UIColor::colorWithWhite(0.7f, 1);
}

} // namespace

bool UITextField::initWithFrame(CGRect frame) {
    if (!UIControl::initWithFrame(frame)) {
        return false;
    }
    // Border, text line and clear button are all placed from the bounds, so a resize needs a new
    // drawing, not a stretched old one.
    setContentMode(UIViewContentModeRedraw);
    // Only the rounded border paints a background; with the other styles what lies behind the
    // field has to show through.
    setOpaque(false);
    return true;
}

void UITextField::setText(const std::string& text) {
    // Storing also drops a composition and puts the caret at the end, so a selection does not
    // survive a set, even of the same text.
    storeText(text);
    setNeedsDisplay();
}

void UITextField::setPlaceholder(const std::string& placeholder) {
    // Replaces the whole value, so a colour or font given earlier through setAttributedPlaceholder
    // is lost.
    mPlaceholder = AttributedString{placeholder, std::nullopt, std::nullopt};
    mPlaceholderAttributed = false;
    setNeedsDisplay();
}

// The flag tells an attributed placeholder with an empty string from none at all: after
// setPlaceholder with an empty string the result is nullopt, after setAttributedPlaceholder with
// one it is a value.
std::optional<AttributedString> UITextField::attributedPlaceholder() const {
    if (mPlaceholder.string.empty() && !mPlaceholderAttributed) {
        return std::nullopt;
    }
    return mPlaceholder;
}

void UITextField::setAttributedPlaceholder(std::optional<AttributedString> placeholder) {
    mPlaceholder = placeholder ? *placeholder : AttributedString{};
    mPlaceholderAttributed = placeholder.has_value();
    setNeedsDisplay();
}

void UITextField::setFont(const UIFont& font) {
    mFont = font;
    setNeedsDisplay();
}

void UITextField::setTextColor(const UIColor& color) {
    mTextColor = color;
    setNeedsDisplay();
}

void UITextField::setTextAlignment(UITextAlignment alignment) {
    mAlignment = alignment;
    setNeedsDisplay();
}

void UITextField::setBorderStyle(UITextBorderStyle style) {
    mBorderStyle = style;
    setNeedsDisplay();
}

void UITextField::setClearButtonMode(UITextFieldViewMode mode) {
    mClearButtonMode = mode;
    setNeedsDisplay();
}

void UITextField::setAdjustsFontSizeToFitWidth(bool on) {
    mAdjustsFontSize = on;
    setNeedsDisplay();
}

void UITextField::setMinimumFontSize(CGFloat size) {
    // A negative size becomes 0, which fontForDrawing takes as no minimum set.
    mMinimumFontSize = std::max<CGFloat>(0, size);
    setNeedsDisplay();
}

void UITextField::setSecureTextEntry(bool secure) {
    UITextInput::setSecureTextEntry(secure);
    setNeedsDisplay();
}

// ---- geometry

CGFloat UITextField::horizontalInset() const {
    switch (mBorderStyle) {
    case UITextBorderStyleNone:
        return 0;
    case UITextBorderStyleLine:
    case UITextBorderStyleBezel:
        return 2;
    case UITextBorderStyleRoundedRect:
        return 7;
    }
    // Reached only by a number outside the enum cast to the style; it is laid out like no border.
    return 0;
}

// An empty text hides the button in every mode. textRectForBounds depends on the answer, so where
// the mode allows the button the text area narrows with the first character typed.
bool UITextField::isClearButtonVisible() const {
    if (text().empty()) {
        return false;
    }
    switch (mClearButtonMode) {
    case UITextFieldViewModeNever:
        return false;
    case UITextFieldViewModeWhileEditing:
        return mEditing;
    case UITextFieldViewModeUnlessEditing:
        return !mEditing;
    case UITextFieldViewModeAlways:
        return true;
    }
    return false;
}

CGRect UITextField::borderRectForBounds(CGRect bounds) const {
    return bounds;
}

// With bounds 200 wide and a rounded border the rectangle runs from 7 to 193. With the clear
// button the right edge is 200 - 24 = 176, so the width drops from 186 to 169.
CGRect UITextField::textRectForBounds(CGRect bounds) const {
    CGRect r = CGRectInset(bounds, horizontalInset(), 0);
    if (isClearButtonVisible()) {
        CGFloat right = bounds.origin.x + bounds.size.width - kClearButtonRoom;
        // In a field too narrow for both, the right edge falls left of the origin; the width then
        // stops at 0 instead of going negative.
        r.size.width = std::max<CGFloat>(0, right - r.origin.x);
    }
    return r;
}

// Calls the virtual textRectForBounds, so a subclass that overrides only that one moves the
// editing and placeholder rectangles too.
CGRect UITextField::editingRectForBounds(CGRect bounds) const {
    return textRectForBounds(bounds);
}

CGRect UITextField::placeholderRectForBounds(CGRect bounds) const {
    return textRectForBounds(bounds);
}

CGRect UITextField::clearButtonRectForBounds(CGRect bounds) const {
    // In a field of 200 x 30 the button lies at x = 200 - 5 - 19 = 176 and y = floor(5.5) = 5. In
    // a field lower than 19 the offset is negative and the button sticks out above and below.
    return CGRectMake(bounds.origin.x + bounds.size.width - kClearButtonMargin - kClearButtonSize,
                      bounds.origin.y + std::floor((bounds.size.height - kClearButtonSize) / 2), kClearButtonSize,
                      kClearButtonSize);
}

std::string UITextField::displayedText() const {
    if (!isSecureTextEntry()) {
        return text();
    }
    std::string bullets;
    for (size_t i = 0, n = composedCharacterRanges(text()).size(); i < n; ++i) {
        bullets += "\u2022";
    }
    return bullets;
}

// Measures against the field's own bounds, not the rectangle handed to a drawing method, so each
// caller gets the same font. A font already at or below the floor is returned as it is.
UIFont UITextField::fontForDrawing() const {
    if (!mAdjustsFontSize || text().empty()) {
        return mFont;
    }
    CGRect rect = mEditing ? editingRectForBounds(bounds()) : textRectForBounds(bounds());
    std::string shown = displayedText();
    CGFloat smallest = mMinimumFontSize > 0 ? mMinimumFontSize : kSmallestShrunkFont;
    UIFont font = mFont;
    while (font.pointSize > smallest && UIStringDrawing::sizeWithFont(shown, font).width > rect.size.width) {
        // The last step lands on the floor itself: from 12 with a minimum of 10.5 the sizes are
        // 11, then 10.5. Text still too wide there is clipped, or scrolled while editing.
        font = font.fontWithSize(std::max(smallest, font.pointSize - 1));
    }
    return font;
}

CGRect UITextField::lineRect(CGRect rect, CGFloat height) const {
    CGFloat y = rect.origin.y;
    switch (contentVerticalAlignment()) {
    case UIControlContentVerticalAlignmentTop:
    case UIControlContentVerticalAlignmentFill:
        break;
    case UIControlContentVerticalAlignmentCenter:
        y += std::floor((rect.size.height - height) / 2);
        break;
    case UIControlContentVerticalAlignmentBottom:
        y += rect.size.height - height;
        break;
    }
    return CGRectMake(rect.origin.x, y, rect.size.width, height);
}

// ---- drawing

CGRect UITextField::textLineRect(CGRect rect, const std::string& shown, const UIFont& font) const {
    // An empty text's line (where the caret stands) is one line of the font high.
    CGFloat height = shown.empty() ? std::ceil(font.lineHeight()) : UIStringDrawing::sizeWithFont(shown, font).height;
    return lineRect(rect, height);
}

void UITextField::drawTextInRect(CGRect rect) {
    UIFont font = fontForDrawing();
    std::string shown = displayedText();
    auto c = UIGraphicsGetCurrentContext();
    CGContextSetFillColorWithColor(c, mTextColor);
    UIStringDrawing::drawInContext(c, shown, textLineRect(rect, shown, font), font, UILineBreakModeClip, mAlignment, 1);
}

// Takes UTF-16 units and returns bullets. For "a", an emoji of two units and "b", the range {1, 2}
// becomes {1, 1}, and a caret at 3 becomes {2, 0}. A character only partly inside the range is not
// counted as inside.
Range UITextField::displayedRange(Range range) const {
    if (!isSecureTextEntry()) {
        return range;
    }
    // One bullet a composed character: the range in characters.
    std::size_t before = 0, inside = 0;
    for (Range r : composedCharacterRanges(text())) {
        before += r.end() <= range.location ? 1 : 0;
        inside += r.location >= range.location && r.end() <= range.end() ? 1 : 0;
    }
    return Range{before, inside};
}

void UITextField::drawSelectionInRect(CGRect rect) {
    UIFont font = fontForDrawing();
    std::string shown = displayedText();
    drawTextSelection(shown, textLineRect(rect, shown, font), font, UILineBreakModeClip, mAlignment, 1,
                      displayedRange(selectedRange()));
}

// Finds the caret's x in the unscrolled line and returns how far it passes the last place where a
// whole caret fits. With a rectangle from 7 to 107 and the caret at 307, that is 200 plus the
// caret width; a caret that already fits gives 0.
CGFloat UITextField::caretScroll(CGRect rect) const {
    if (!mEditing || mAlignment != UITextAlignmentLeft || text().empty()) {
        return 0;
    }
    UIFont font = fontForDrawing();
    std::string shown = displayedText();
    const Range caret = displayedRange(Range{caretIndex(), 0});
    const auto at =
        UIStringDrawing::rectsForRange(UIGraphicsGetCurrentContext(), shown, textLineRect(rect, shown, font), font,
                                       UILineBreakModeClip, UITextAlignmentLeft, 1, Range{caret.location, 0});
    return at.empty() ? 0 : std::max<CGFloat>(0, at.front().origin.x - (CGRectGetMaxX(rect) - kTextCaretWidth));
}

void UITextField::drawPlaceholderInRect(CGRect rect) {
    // The placeholder keeps its size whatever adjustsFontSizeToFitWidth says; one that is too wide
    // is cut with an ellipsis.
    UIFont font = mPlaceholder.font.value_or(mFont);
    CGFloat height = UIStringDrawing::sizeWithFont(mPlaceholder.string, font).height;
    auto c = UIGraphicsGetCurrentContext();
    CGContextSetFillColorWithColor(c, mPlaceholder.foregroundColor.value_or(placeholderGrey()));
    UIStringDrawing::drawInContext(c, mPlaceholder.string, lineRect(rect, height), font, UILineBreakModeTailTruncation,
                                   mAlignment, 1);
}

void UITextField::drawRect(CGRect) {
    auto c = UIGraphicsGetCurrentContext();
    CGRect border = borderRectForBounds(bounds());
    switch (mBorderStyle) {
    case UITextBorderStyleNone:
        break;
    case UITextBorderStyleLine:
        CGContextSetStrokeColorWithColor(c, UIColor::blackColor());
        // A stroke lies half on each side of its path, so insetting by half the line width keeps
        // all of the line inside the border rectangle. The bezel, 2 wide, is inset by 1 for the
        // same reason.
        CGContextStrokeRectWithWidth(c, CGRectInset(border, 0.5f, 0.5f), 1);
        break;
    case UITextBorderStyleBezel:
        CGContextSetStrokeColorWithColor(c, UIColor::grayColor());
        CGContextStrokeRectWithWidth(c, CGRectInset(border, 1, 1), 2);
        break;
    case UITextBorderStyleRoundedRect:
        CGContextSetFillColorWithColor(c, UIColor::whiteColor());
        CGContextFillRect(c, border);
        CGContextSetStrokeColorWithColor(c, UIColor::colorWithWhite(0.8f, 1));
        CGContextStrokeRectWithWidth(c, CGRectInset(border, 0.5f, 0.5f), 1);
        break;
    }
    // While editing, a text wider than its rectangle moves left as far as the caret needs to show.
    const CGRect editing = editingRectForBounds(bounds());
    const CGFloat scroll = caretScroll(editing);
    CGRect shifted = editing;
    // Moving the origin left and widening by the same amount keeps the right edge in place: with a
    // scroll of 30, a rectangle from 7 to 107 becomes -23 to 107. Without the extra width the line
    // would be cut off before the caret.
    shifted.origin.x -= scroll;
    shifted.size.width += scroll;
    if (scroll > 0) {
        CGContextSaveGState(c);
        // Keeps the part of the line that moved left from being painted over the border and the
        // inset.
        CGContextClipToRect(c, editing);
    }
    if (mEditing) {
        // Comes before the text so that the glyphs lie on top of the selection's colour. It also
        // runs for an empty text, which is how the caret shows beside a placeholder.
        drawSelectionInRect(shifted);
    }
    if (text().empty()) {
        if (!mPlaceholder.string.empty()) {
            drawPlaceholderInRect(placeholderRectForBounds(bounds()));
        }
    } else {
        drawTextInRect(mEditing ? shifted : textRectForBounds(bounds()));
        if (mEditing) {
            UIFont font = fontForDrawing();
            std::string shown = displayedText();
            // Draws the selected glyphs a second time in their own colour, so it has to follow
            // drawTextInRect and use the same line rectangle and font.
            drawSelectedText(shown, textLineRect(shifted, shown, font), font, UILineBreakModeClip, mAlignment, 1,
                             displayedRange(selectedRange()));
        }
    }
    if (scroll > 0) {
        // Pairs with the save above under the same condition. It must come before the clear
        // button, which lies to the right of the clip and would otherwise vanish.
        CGContextRestoreGState(c);
    }
    if (isClearButtonVisible()) {
        // A grey disc with a white cross.
        const CGRect disc = clearButtonRectForBounds(bounds());
        CGContextSetFillColorWithColor(c, UIColor::colorWithWhite(0.7f, 1));
        CGContextFillEllipseInRect(c, disc);
        // Six points off each side of the 19-point disc leave a 7 x 7 square, whose two diagonals
        // form the cross.
        const CGRect cross = CGRectInset(disc, 6, 6);
        CGContextSaveGState(c);
        CGContextSetStrokeColorWithColor(c, UIColor::whiteColor());
        CGContextSetLineWidth(c, 1.5f);
        CGContextSetLineCap(c, kCGLineCapRound);
        CGContextBeginPath(c);
        CGContextMoveToPoint(c, CGRectGetMinX(cross), CGRectGetMinY(cross));
        CGContextAddLineToPoint(c, CGRectGetMaxX(cross), CGRectGetMaxY(cross));
        CGContextMoveToPoint(c, CGRectGetMaxX(cross), CGRectGetMinY(cross));
        CGContextAddLineToPoint(c, CGRectGetMinX(cross), CGRectGetMaxY(cross));
        CGContextStrokePath(c);
        CGContextRestoreGState(c);
    }
}

// ---- editing

bool UITextField::canBecomeFirstResponder() const {
    return isEnabled();
}

bool UITextField::becomeFirstResponder() {
    if (isFirstResponder()) {
        return true;
    }
    // These checks come first, so the delegate is not asked about an edit that could not begin
    // anyway.
    if (!canBecomeFirstResponder() || !window()) {
        return false;
    }
    // Holds the field during the delegate's call, which may drop the last other reference to it.
    auto keep = self();
    if (auto d = delegate(); d && !d->textFieldShouldBeginEditing(*this)) {
        return false;
    }
    return UIControl::becomeFirstResponder();
}

bool UITextField::resignFirstResponder() {
    if (!isFirstResponder()) {
        return true;
    }
    auto keep = self();
    if (auto d = delegate(); d && !d->textFieldShouldEndEditing(*this)) {
        return false;
    }
    return UIControl::resignFirstResponder();
}

void UITextField::didBecomeFirstResponder() {
    auto keep = self();
    // Set before the delegate and the actions run, so they find isEditing already true.
    mEditing = true;
    if (mClearsOnBeginEditing && !text().empty()) {
        auto d = delegate();
        if (!d || d->textFieldShouldClear(*this)) {
            // This clearing goes through storeText alone, so it sends no EditingChanged and posts
            // no change notification.
            storeText("");
        }
    }
    storeText(std::string(text())); // the caret goes to the end
    setNeedsDisplay();
    if (auto d = delegate()) {
        d->textFieldDidBeginEditing(*this);
    }
    sendActionsForControlEvents(UIControlEventEditingDidBegin);
    NotificationCenter::defaultCenter().postNotification(UITextFieldTextDidBeginEditingNotification, keep);
}

void UITextField::didResignFirstResponder() {
    auto keep = self();
    mEditing = false;
    // Ends a composition but leaves its characters in the text.
    unmarkText();
    setNeedsDisplay();
    if (auto d = delegate()) {
        d->textFieldDidEndEditing(*this);
    }
    sendActionsForControlEvents(UIControlEventEditingDidEnd);
    NotificationCenter::defaultCenter().postNotification(UITextFieldTextDidEndEditingNotification, keep);
}

bool UITextField::shouldChangeText(Range range, const std::string& text) {
    auto keep = self();
    auto d = delegate();
    return !d || d->textFieldShouldChangeCharactersInRange(*this, range, text);
}

void UITextField::didChangeSelection() {
    // The caret, the highlight and the scroll offset all follow from the selection, so moving it
    // alone needs a redraw.
    setNeedsDisplay();
}

void UITextField::didChangeText() {
    auto keep = self();
    setNeedsDisplay();
    sendActionsForControlEvents(UIControlEventEditingChanged);
    NotificationCenter::defaultCenter().postNotification(UITextFieldTextDidChangeNotification, keep);
}

void UITextField::returnKeyPressed() {
    auto keep = self();
    auto d = delegate();
    if (d && !d->textFieldShouldReturn(*this)) {
        return;
    }
    // Without such actions the field keeps the focus after Return. With them, resigning still asks
    // textFieldShouldEndEditing and can be refused.
    if (actionCount(UIControlEventEditingDidEndOnExit) > 0) {
        sendActionsForControlEvents(UIControlEventEditingDidEndOnExit);
        resignFirstResponder();
    }
}

void UITextField::clearButtonTapped() {
    auto keep = self();
    if (auto d = delegate(); d && !d->textFieldShouldClear(*this)) {
        return;
    }
    if (!mEditing) {
        // The result is not used: the text is emptied even when the focus is refused.
        becomeFirstResponder();
    }
    // Beginning to edit may already have emptied the text through clearsOnBeginEditing; then there
    // is no change left to report.
    if (text().empty()) {
        return;
    }
    storeText("");
    // storeText reports nothing by itself, so the change is announced here.
    didChangeText();
}

void UITextField::touchesEnded(UITouch& touch, UIEvent* event) {
    auto keep = self();
    CGPoint p = touch.locationInView(this);
    bool inside = CGRectContainsPoint(bounds(), p);
    if (inside && isEnabled()) {
        // The button is tested before the focus, because its tap begins editing by itself when
        // needed. A touch lifted outside the bounds, or on a disabled field, only reaches
        // UIControl below.
        if (isClearButtonVisible() && CGRectContainsPoint(clearButtonRectForBounds(bounds()), p)) {
            clearButtonTapped();
        } else if (!isFirstResponder()) {
            becomeFirstResponder();
        }
    }
    UIControl::touchesEnded(touch, event);
}

std::string UITextField::description() const {
    std::string d = UIView::description();
    std::string shown =
        text().empty() ? "placeholder = '" + mPlaceholder.string + "'" : "text = '" + displayedText() + "'";
    // Inserts before the last character of the base description, which must therefore not be
    // empty. A secure entry appears as its bullets.
    d.insert(d.size() - 1, "; " + shown);
    return d;
}

} // namespace pf
