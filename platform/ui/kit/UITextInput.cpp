/*
 * Keeps a text in UTF-8 with a selection and an optional marked range (a composition) in UTF-16
 * units, and applies keyboard, clipboard and caret commands to them. Typing, pasting, cutting and
 * plain deletion go through change, which asks shouldChangeText, edits, then calls
 * didChangeSelection and didChangeText. Composition steps edit through replace without asking but
 * report in the same way, while storeText and unmarkText report nothing. The free functions split
 * text into composed characters and paint the selection, the caret and the selected glyphs.
 */
#include "platform/ui/kit/UITextInput.h"

#include <unicode/ubrk.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "platform/foundation/Utf16.h"
#include "platform/ui/graphics/TextDrawing.h"
#include "platform/ui/graphics/UIGraphics.h"

namespace pf {

// ---- composed characters

std::vector<Range> composedCharacterRanges(std::string_view utf8) {
    // The ranges are in UTF-16 units, in order and without gaps, and cover the whole text. An "e"
    // followed by a combining accent is one range, {0, 2}.
    std::vector<Range> out;
    std::u16string text = utf8ToUtf16(utf8);
    if (text.empty()) {
        return out;
    }
    UErrorCode status = U_ZERO_ERROR;
    // The iterator reads the characters of text in place, so text must outlive it and stay
    // unchanged. The deleter closes the iterator on each way out.
    std::unique_ptr<UBreakIterator, decltype(&ubrk_close)> it(
        ubrk_open(UBRK_CHARACTER, "", reinterpret_cast<const UChar*>(text.data()), int32_t(text.size()), &status),
        &ubrk_close);
    if (U_FAILURE(status) || !it) {
        // No break rules: one character per code point.
        std::size_t at = 0;
        while (at < text.size()) {
            // A high surrogate takes the unit after it along, so a pair is not split; one at the
            // very end of the text counts as a single unit.
            std::size_t width = (text[at] >= 0xD800 && text[at] < 0xDC00 && at + 1 < text.size()) ? 2 : 1;
            out.push_back({at, width});
            at += width;
        }
        return out;
    }
    int32_t start = ubrk_first(it.get());
    for (int32_t end = ubrk_next(it.get()); end != UBRK_DONE; start = end, end = ubrk_next(it.get())) {
        out.push_back({std::size_t(start), std::size_t(end - start)});
    }
    return out;
}

// Cuts at a character boundary, so the result can be shorter than the limit: "ab" and a two-unit
// emoji with a limit of 3 gives "ab". If the first character is already too long, the result is
// empty.
std::string composedPrefix(std::string_view utf8, std::size_t maxUnits) {
    if (utf16Length(utf8) <= maxUnits) {
        return std::string(utf8);
    }
    std::size_t end = 0;
    for (const Range& character : composedCharacterRanges(utf8)) {
        if (character.end() > maxUnits) {
            break;
        }
        end = character.end();
    }
    return utf16Substring(utf8, Range{0, end});
}

std::vector<std::string> composedCharacters(std::string_view utf8) {
    std::vector<std::string> out;
    for (Range r : composedCharacterRanges(utf8)) {
        out.push_back(utf16Substring(utf8, r));
    }
    return out;
}

// For "a", a two-unit emoji and "b", index 3 gives {1, 2}, and index 2, inside the emoji, gives
// {1, 1}. Index 0 or an empty text gives a range of length 0, which callers take as nothing to
// delete.
Range composedCharacterRangeBefore(std::string_view utf8, std::size_t index16) {
    Range found{0, 0};
    for (Range r : composedCharacterRanges(utf8)) {
        if (r.location >= index16) {
            break;
        }
        found = r;
    }
    if (found.length == 0) {
        return {0, 0};
    }
    // A caret inside a character (after a programmatic selection) removes the part before the caret.
    found.length = std::min(found.end(), index16) - found.location;
    return found;
}

// ---- selection and caret

UIColor textSelectionColor() {
    return UIColor::colorWithRed(0.75f, 0.87f, 1.0f, 1.0f);
}

UIColor selectedTextColor() {
    return UIColor::colorWithWhite(0.05f, 1.0f);
}

UIColor textCaretColor() {
    return UIColor::colorWithRed(0.0f, 0.48f, 1.0f, 1.0f);
}

void drawTextSelection(std::string_view text, CGRect rect, const UIFont& font, UILineBreakMode mode,
                       UITextAlignment alignment, int maxLines, Range selected) {
    auto c = UIGraphicsGetCurrentContext();
    if (!c) {
        return;
    }
    const auto runs = UIStringDrawing::rectsForRange(c, text, rect, font, mode, alignment, maxLines, selected);
    CGContextSaveGState(c);
    if (selected.length > 0) {
        CGContextSetFillColorWithColor(c, textSelectionColor());
        for (const CGRect& run : runs) {
            CGContextFillRect(c, run);
        }
    } else if (!runs.empty()) {
        const CGRect& at = runs.front();
        const CGFloat lowest = rect.origin.x;
        // A caret after the last glyph of a full line would fall outside the rectangle, so it is
        // pulled back by its own width. The max keeps the upper bound from dropping below the
        // lower one, which std::clamp requires.
        const CGFloat highest = std::max(lowest, CGRectGetMaxX(rect) - kTextCaretWidth);
        const CGFloat x = std::clamp(std::round(at.origin.x), lowest, highest);
        CGContextSetFillColorWithColor(c, textCaretColor());
        CGContextFillRect(c, CGRectMake(x, at.origin.y, kTextCaretWidth, at.size.height));
    }
    CGContextRestoreGState(c);
}

void drawSelectedText(std::string_view text, CGRect rect, const UIFont& font, UILineBreakMode mode,
                      UITextAlignment alignment, int maxLines, Range selected) {
    auto c = UIGraphicsGetCurrentContext();
    if (!c || selected.length == 0) {
        return;
    }
    const auto runs = UIStringDrawing::rectsForRange(c, text, rect, font, mode, alignment, maxLines, selected);
    if (runs.empty()) {
        return;
    }
    CGContextSaveGState(c);
    CGContextBeginPath(c);
    for (const CGRect& run : runs) {
        // The runs are gathered in one path so that the clip is their union; clipping to them one
        // after another would leave only their overlap.
        CGContextAddRect(c, run);
    }
    CGContextClip(c);
    CGContextSetFillColorWithColor(c, selectedTextColor());
    // Needs the same rectangle, font, mode and alignment as the first drawing of the text, or the
    // recoloured glyphs would not cover the earlier ones.
    UIStringDrawing::drawInContext(c, text, rect, font, mode, alignment, maxLines);
    CGContextRestoreGState(c);
}

// ---- editing

UITextInput::~UITextInput() = default;

void UITextInput::storeText(std::string text) {
    mText = std::move(text);
    mMarked.reset();
    // Measured from mText because the parameter has been moved from.
    mSelected = {utf16Length(mText), 0};
    mMovingAtStart = false;
}

// Ranges count UTF-16 units but mText is UTF-8, so both ends become byte offsets before the text
// changes. In "éa" the range {1, 1} is the bytes from 2 to 3. The selection and the mark are left
// for the caller to update.
void UITextInput::replace(Range range, const std::string& text) {
    range = utf16ComposedRange(mText, range);
    std::size_t from = utf8OffsetOfUtf16Index(mText, range.location);
    std::size_t to = utf8OffsetOfUtf16Index(mText, range.end());
    mText.replace(from, to - from, text);
}

bool UITextInput::change(Range range, const std::string& text, bool ask) {
    // Adjusted before asking, so the range the delegate hears of is also the one the caret is
    // computed from.
    range = utf16ComposedRange(mText, range);
    if (ask && !shouldChangeText(range, text)) {
        return false;
    }
    replace(range, text);
    mMarked.reset();
    // The caret goes after the new text: replacing {1, 1} of "abc" with "xy" puts it at 1 + 2 = 3.
    // Mark and selection are updated before the callbacks, which may read them.
    mSelected = {range.location + utf16Length(text), 0};
    mMovingAtStart = false;
    didChangeSelection();
    didChangeText();
    return true;
}

void UITextInput::insertText(const std::string& text) {
    // Only the first character is looked at: text that starts with a line break counts as the
    // Return key, and the rest of it is not inserted.
    if (!text.empty() && (text[0] == '\n' || text[0] == '\r')) {
        pressReturn();
        return;
    }
    if (mMarked) {
        // Typing commits the composition: the committed text replaces the marked range, asked for as usual; a
        // refused commit leaves what was composed in place.
        Range marked = *mMarked;
        if (!change(marked, text)) {
            mMarked.reset();
        }
        return;
    }
    change(mSelected, text);
}

void UITextInput::deleteBackward() {
    if (mMarked) {
        // Within a composition: shorten it by one character, without asking.
        Range marked = *mMarked;
        std::string composed = utf16Substring(mText, marked);
        Range last = composedCharacterRangeBefore(composed, marked.length);
        // The last character's range is relative to the composition, so it is shifted by the
        // mark's start. With {2, 3} marked and a last character of one unit, {4, 1} is removed,
        // the mark becomes {2, 2} and the caret stands at 4.
        Range remove{marked.location + last.location, last.length};
        replace(remove, "");
        marked.length -= last.length;
        mSelected = {marked.end(), 0};
        mMovingAtStart = false;
        if (marked.length == 0) {
            mMarked.reset();
        } else {
            mMarked = marked;
        }
        didChangeSelection();
        didChangeText();
        return;
    }
    Range range = mSelected.length > 0 ? mSelected : composedCharacterRangeBefore(mText, mSelected.location);
    // The caret is at the start of the text, so nobody is asked and nothing is reported.
    if (range.length == 0) {
        return;
    }
    change(range, "");
}

std::string UITextInput::textInRange(Range range) const {
    std::size_t length = utf16Length(mText);
    std::size_t start = std::min<std::size_t>(range.location, length);
    // The length is limited to what remains before it is added, so a huge value cannot overflow.
    // In a text of 5 units, {3, 10} gives the last two.
    std::size_t end = std::min<std::size_t>(start + std::min<std::size_t>(range.length, length - start), length);
    return utf16Substring(mText, Range{start, end - start});
}

void UITextInput::paste(const std::string& text) {
    if (text.empty()) {
        return;
    }
    // Unlike insertText, a leading line break is pasted as text, and a refused paste leaves the
    // composition marked.
    change(mMarked ? *mMarked : mSelected, text);
}

void UITextInput::pressReturn() {
    // A disabled Return key leaves a composition open as well.
    if (!isReturnKeyEnabled()) {
        return;
    }
    if (mMarked) {
        mMarked.reset(); // return first ends a composition
    }
    returnKeyPressed();
}

void UITextInput::setMarkedText(const std::string& text, Range selectedRange) {
    // Each step of a composition replaces the one before; the first step replaces the selection.
    Range range = utf16ComposedRange(mText, mMarked ? *mMarked : mSelected);
    replace(range, text);
    std::size_t length = utf16Length(text);
    if (length == 0) {
        mMarked.reset();
    } else {
        mMarked = Range{range.location, length};
    }
    // selectedRange counts from the start of the marked text and is cut to its length. For four
    // units marked at 2, {4, 0} puts the caret at 6, and {10, 3} is cut to the same place.
    std::size_t caret = std::min(selectedRange.location, length);
    std::size_t selected = std::min(selectedRange.length, length - caret);
    mSelected = {range.location + caret, selected};
    mMovingAtStart = false;
    didChangeSelection();
    didChangeText();
}

void UITextInput::unmarkText() {
    mMarked.reset();
}

void UITextInput::selectAll() {
    if (mMarked) {
        return;
    }
    setSelectedRange(Range{0, utf16Length(mText)});
}

std::string UITextInput::cut() {
    if (mSecure || mMarked || mSelected.length == 0) {
        return {};
    }
    Range range = mSelected;
    // Copied before the change removes it. An empty result tells the caller that nothing was cut.
    std::string text = textInRange(range);
    if (!change(range, "")) {
        return {};
    }
    return text;
}

void UITextInput::setSelectedRange(Range range) {
    Range clamped = utf16ComposedRange(mText, range);
    // Reset before the early return, so setting the same range again still makes its end the
    // moving one.
    mMovingAtStart = false;
    if (clamped == mSelected) {
        return;
    }
    mSelected = clamped;
    didChangeSelection();
}

void UITextInput::select(std::size_t anchor, std::size_t moving) {
    Range range = anchor <= moving ? Range{anchor, moving - anchor} : Range{moving, anchor - moving};
    setSelectedRange(range);
    // Must follow setSelectedRange, which clears the flag. From anchor 5 to 2 the range is {2, 3}
    // with its start moving, so the next extension carries on from 2.
    mMovingAtStart = moving < anchor;
}

void UITextInput::moveCaret(CaretMove move, bool extend) {
    if (mMarked) {
        return;
    }
    const std::size_t length = utf16Length(mText);
    const std::size_t start = mSelected.location;
    const std::size_t end = mSelected.end();
    const std::size_t moving = mMovingAtStart ? start : end;
    const std::size_t anchor = mMovingAtStart ? end : start;
    // The composed characters on either side of the moving end, and the paragraph's ends.
    const std::size_t before = composedCharacterRangeBefore(mText, moving).location;
    // The first character that ends beyond the moving end gives the place to the right; at the end
    // of the text this stays at length.
    std::size_t after = length;
    for (Range r : composedCharacterRanges(mText)) {
        if (r.end() > moving) {
            after = r.end();
            break;
        }
    }
    auto isBreak = [](char16_t c) { return c == u'\n' || c == u'\r' || c == 0x2028 || c == 0x2029; };
    std::u16string text16 = utf8ToUtf16(mText);
    // Lines here end at break characters, not where the drawing wraps. The scan stops just after
    // the previous break, or at 0.
    std::size_t lineStart = std::min(moving, text16.size());
    while (lineStart > 0 && !isBreak(text16[lineStart - 1])) {
        --lineStart;
    }
    std::size_t lineEnd = std::min(moving, text16.size());
    while (lineEnd < text16.size() && !isBreak(text16[lineEnd])) {
        ++lineEnd;
    }
    std::size_t to = moving;
    switch (move) {
    case CaretMove::Left:
        // Without extending, a selection collapses to its left edge and the caret goes no further;
        // Right does the same at the other edge.
        to = !extend && mSelected.length > 0 ? start : before;
        break;
    case CaretMove::Right:
        to = !extend && mSelected.length > 0 ? end : after;
        break;
    case CaretMove::Home:
        to = lineStart;
        break;
    case CaretMove::End:
        to = lineEnd;
        break;
    }
    // Passing the same index twice leaves a bare caret. Extending {2, 3} to the left with its end
    // moving goes from 5 to the character before, say 4, and gives {2, 2}.
    select(extend ? anchor : to, to);
}

} // namespace pf
