/*
 * Shows a text view in a bordered box and works out how tall that box should be for its text.
 * Typing, setting text, deleting and entering a window all end in constrainsToText, which measures
 * the text and asks the delegate for another height when the current one is off. The editor does
 * not resize itself: the owner changes the frame, and layoutSubviews then fits the text view, the
 * scroll offset and the placeholder to it. Calls that may reach the delegate hold a strong pointer
 * to the editor while they run.
 */
#include "widgets/text/ZRTextEditor.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "app/globals/ZRGlobals.h"
#include "platform/ui/base/UIStringDrawing.h"
#include "platform/ui/kit/UILabel.h"
#include "widgets/text/ZRInternalTextView.h"

namespace {

constexpr float kVerticalPadding = 16;  // added to the visible text height
constexpr float kMeasureInset = 14;     // the text wraps in the editor's width less this
constexpr int kMaximumVisibleLines = 5; // beyond them the text scrolls
constexpr float kPlaceHolderInset = 8;

// The text view inside the box: 2 points in from the sides, 1 from the top, 7 from the bottom.
pf::CGRect textViewFrame(pf::CGSize size) {
    // The lower limits keep the size from going negative when the editor is created with an empty
    // frame, as the input box does. A size of 270 x 37 gives a text view of 266 x 29.
    return pf::CGRectMake(2, 1, std::max(0.0f, size.width - 4), std::max(0.0f, size.height - 8));
}

} // namespace

bool ZRTextEditor::initWithFrame(pf::CGRect frame) {
    if (!pf::UIView::initWithFrame(frame)) {
        return false;
    }
    setBackgroundColor(gColorClear);
    setUserInteractionEnabled(true);
    setAutoresizesSubviews(false);

    mBackgroundView = pf::UIView::create(bounds());
    mBackgroundView->setBackgroundColor(gColorWhite);
    mBackgroundView->setClipsToBounds(true);
    mBackgroundView->layer()->setBorderWidth(1);
    mBackgroundView->layer()->setBorderColor(gColorLine);
    mBackgroundView->layer()->setCornerRadius(4);
    addSubview(mBackgroundView);

    const pf::CGRect textFrame = textViewFrame(frame.size);
    mInternalTextView = pf::UIView::create<ZRInternalTextView>(textFrame);
    mInternalTextView->setDelegate(std::dynamic_pointer_cast<pf::UITextViewDelegate>(self()));
    mInternalTextView->setBackgroundColor(gColorClear);
    mInternalTextView->setContentInset(pf::UIEdgeInsetsZero);
    mInternalTextView->setAlwaysBounceVertical(false);
    mInternalTextView->setEditable(true);
    mInternalTextView->setShowsHorizontalScrollIndicator(false);
    mInternalTextView->setReturnKeyType(pf::UIReturnKeySend);
    mInternalTextView->setFont(pf::UIFont::systemFontOfSize(17));
    addSubview(mInternalTextView);

    const pf::UIFont font = mInternalTextView->font();
    // Read after setFont, so that it belongs to the 17-point font. constrainsToText counts lines
    // with this stored value, so a later change of the text view's font would need it refreshed.
    mLineHeight = font.ascender() - font.descender();
    return true;
}

void ZRTextEditor::layoutSubviews() {
    const pf::CGRect b = bounds();
    mBackgroundView->setFrame(b);
    mInternalTextView->setFrame(textViewFrame(b.size));
    // An offset taken while the editor was shorter may now lie past the end of the text.
    const pf::CGPoint offset = mInternalTextView->contentOffset();
    const pf::CGPoint highest = mInternalTextView->maximumContentOffset();
    if (offset.y > highest.y) {
        mInternalTextView->setContentOffset(pf::CGPointMake(offset.x, highest.y));
    }
    calculateLayoutForPlaceHolderWithBounds(b);
}

void ZRTextEditor::didMoveToWindow() {
    // Also called when the view leaves its window, and then there is nothing to measure. On
    // entering, this pass lets the delegate learn the height the editor needs before anything is
    // typed.
    if (window()) {
        auto keep = self();
        constrainsToText();
    }
}

void ZRTextEditor::touchesBegan(pf::UITouch&, pf::UIEvent*) {
    auto keep = self();
    // A touch that lands on the box rather than on the text view, such as in the margin around it,
    // still starts editing.
    mInternalTextView->becomeFirstResponder();
}

// ---- placeholder

void ZRTextEditor::setPlaceHolder(const std::optional<std::string>& placeHolder) {
    // Null and empty are treated alike: the label is dropped, so placeHolder() answers nullopt for
    // both.
    if (!placeHolder || placeHolder->empty()) {
        if (mPlaceHolderLabel) {
            mPlaceHolderLabel->removeFromSuperview();
            mPlaceHolderLabel.reset();
        }
        return;
    }
    if (!mPlaceHolderLabel) {
        mPlaceHolderLabel = pf::UIView::create<pf::UILabel>(pf::CGRectZero);
        mPlaceHolderLabel->setBackgroundColor(gColorClear);
        mPlaceHolderLabel->setTextColor(gColorTextLightGray);
        mPlaceHolderLabel->setTextAlignment(pf::UITextAlignmentLeft);
        mPlaceHolderLabel->setFont(mInternalTextView->font());
        mPlaceHolderLabel->setAutoresizingMask(pf::UIViewAutoresizingNone);
    }
    mPlaceHolderLabel->setText(*placeHolder);
    calculateLayoutForPlaceHolderWithBounds(bounds());
    addSubview(mPlaceHolderLabel);
    mPlaceHolderLabel->setHidden(!text().empty());
}

std::optional<std::string> ZRTextEditor::placeHolder() const {
    if (!mPlaceHolderLabel) {
        return std::nullopt;
    }
    return mPlaceHolderLabel->text();
}

void ZRTextEditor::calculateLayoutForPlaceHolderWithBounds(pf::CGRect rect) {
    if (!mPlaceHolderLabel) {
        return;
    }
    // Sized first, because centring needs the label's height: a 21-point label in a 37-point box
    // gets y = 8.
    mPlaceHolderLabel->sizeToFit();
    pf::CGRect frame = mPlaceHolderLabel->frame();
    frame.origin.x = rect.origin.x + kPlaceHolderInset;
    frame.origin.y = rect.origin.y + (rect.size.height - frame.size.height) * 0.5f;
    mPlaceHolderLabel->setFrame(frame);
}

// ---- text

const std::string& ZRTextEditor::text() const {
    return mInternalTextView->text();
}

void ZRTextEditor::setText(const std::string& text) {
    auto keep = self();
    mInternalTextView->setText(text);
    // Has to follow the text change, since both the placeholder's visibility and the measured
    // height come from the text now in the view.
    adjustSubviews();
}

void ZRTextEditor::insertText(const std::string& text) {
    setText(this->text() + text);
}

void ZRTextEditor::deleteBackward() {
    auto keep = self();
    mInternalTextView->deleteBackward();
    adjustSubviews();
}

// ---- first responder, forwarded to the text view

bool ZRTextEditor::canBecomeFirstResponder() const {
    return mInternalTextView->canBecomeFirstResponder();
}

bool ZRTextEditor::becomeFirstResponder() {
    auto keep = self();
    return mInternalTextView->becomeFirstResponder();
}

bool ZRTextEditor::canResignFirstResponder() const {
    return mInternalTextView->canResignFirstResponder();
}

bool ZRTextEditor::resignFirstResponder() {
    auto keep = self();
    return mInternalTextView->resignFirstResponder();
}

bool ZRTextEditor::isFirstResponder() const {
    return mInternalTextView->isFirstResponder();
}

// ---- measuring

float ZRTextEditor::unitHeight() const {
    const pf::UIFont font = mInternalTextView->font();
    return font.ascender() - font.descender() + 1;
}

bool ZRTextEditor::constrainsToText() {
    auto keep = self();
    const std::string& current = text();
    if (mPlaceHolderLabel) {
        mPlaceHolderLabel->setHidden(!current.empty());
    }
    const float L = mLineHeight;
    // One line step, a point more than the font's line height. It is also the height used for an
    // empty text, and for a line height of 0, which would otherwise be a divisor below.
    const float U = L + 1;
    float textHeight = U;
    if (!current.empty() && L > 0) {
        const pf::CGSize size = pf::UIStringDrawing::sizeWithFont(
            current, mInternalTextView->font(), pf::CGSizeMake(bounds().size.width - kMeasureInset, FLT_MAX),
            pf::UILineBreakModeWordWrap);
        // A remainder of a quarter line or more counts as another line. With L = 20, a measured 40
        // gives floor(2.75) = 2 lines and 45 gives floor(3.0) = 3. Two lines then make a text
        // height of floor(21 * 2 + 0.75) = 42.
        const float lines = std::floor(size.height / L + 0.75f);
        textHeight = std::floor(U * lines + 0.75f);
    }
    // Compared before mLastTextHeight is overwritten: true when the text grew or shrank by at
    // least a line height since the last measurement.
    const bool changed = std::fabs(textHeight - mLastTextHeight) >= L;
    mLastTextHeight = textHeight;

    // Holds the visible part between one and five steps. With U = 21, one line asks for 21 + 16 =
    // 37, while seven lines (147) are cut to 105 and ask for 121.
    const float visible = std::min(kMaximumVisibleLines * U, std::max(U, textHeight));
    const float height = std::round(visible + kVerticalPadding);
    // Once the owner has applied the requested height the difference is gone, so measuring again
    // makes no further request.
    if (std::fabs(height - bounds().size.height) >= 0.5f) {
        if (auto d = delegate()) {
            d->textEditorShouldResizeByHeight(*this, height);
        }
    }
    return changed;
}

void ZRTextEditor::adjustSubviews() {
    auto keep = self();
    if (mPlaceHolderLabel) {
        mPlaceHolderLabel->setHidden(mInternalTextView->hasText());
    }
    // Scrolls only when the height changed by a line or more, so small edits leave the offset
    // alone. The measurement comes first because it may make the owner resize the editor, which
    // changes the highest offset.
    if (constrainsToText() && mInternalTextView->isScrollEnabled()) {
        // Towards the end of the text, never past it.
        const float highest = std::max(0.0f, mInternalTextView->maximumContentOffset().y);
        mInternalTextView->setContentOffset(pf::CGPointMake(0, std::min(mLastTextHeight, highest)));
    }
}

// ---- the text view's delegate calls

bool ZRTextEditor::textViewShouldBeginEditing(pf::UITextView& textView) {
    textView.setContentInset(pf::UIEdgeInsetsZero);
    auto d = delegate();
    // Without a delegate the answer is yes, here and in the other two questions below.
    return !d || d->textEditorShouldBeginEditing(*this);
}

bool ZRTextEditor::textViewShouldEndEditing(pf::UITextView&) {
    auto d = delegate();
    return !d || d->textEditorShouldEndEditing(*this);
}

void ZRTextEditor::textViewDidBeginEditing(pf::UITextView&) {
    if (auto d = delegate()) {
        // For the input box this is the step that enters the system keyboard state.
        d->textEditorDidBeginEditing(*this);
    }
}

void ZRTextEditor::textViewDidEndEditing(pf::UITextView&) {
    if (auto d = delegate()) {
        d->textEditorDidEndEditing(*this);
    }
}

bool ZRTextEditor::textViewShouldChangeTextInRange(pf::UITextView&, pf::Range range, const std::string& text) {
    auto d = delegate();
    return !d || d->textEditorShouldChangeTextInRangeReplacementText(*this, range, text);
}

void ZRTextEditor::textViewDidChange(pf::UITextView&) {
    auto keep = self();
    // The delegate hears of the change before the text is measured, so text it replaces here is
    // measured in its final form. Typing calls constrainsToText directly and not adjustSubviews,
    // so this path sets no scroll offset.
    if (auto d = delegate()) {
        d->textEditorDidChange(*this);
    }
    constrainsToText();
}
