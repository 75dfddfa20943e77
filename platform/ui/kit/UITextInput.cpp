#include "platform/ui/kit/UITextInput.h"

#include <unicode/ubrk.h>

#include <algorithm>
#include <memory>

#include "platform/foundation/Utf16.h"

namespace pf {

// ---- composed characters

std::vector<Range> composedCharacterRanges(std::string_view utf8) {
    std::vector<Range> out;
    std::u16string text = utf8ToUtf16(utf8);
    if (text.empty()) {
        return out;
    }
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UBreakIterator, decltype(&ubrk_close)> it(
        ubrk_open(UBRK_CHARACTER, "", reinterpret_cast<const UChar*>(text.data()), int32_t(text.size()), &status),
        &ubrk_close);
    if (U_FAILURE(status) || !it) {
        // No break rules: one character per code point.
        std::size_t at = 0;
        while (at < text.size()) {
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

std::vector<std::string> composedCharacters(std::string_view utf8) {
    std::vector<std::string> out;
    for (Range r : composedCharacterRanges(utf8)) {
        out.push_back(utf16Substring(utf8, r));
    }
    return out;
}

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

// ---- editing

UITextInput::~UITextInput() = default;

void UITextInput::storeText(std::string text) {
    mText = std::move(text);
    mMarked.reset();
    mSelected = {utf16Length(mText), 0};
}

void UITextInput::replace(Range range, const std::string& text) {
    range = utf16ComposedRange(mText, range);
    std::size_t from = utf8OffsetOfUtf16Index(mText, range.location);
    std::size_t to = utf8OffsetOfUtf16Index(mText, range.end());
    mText.replace(from, to - from, text);
}

bool UITextInput::change(Range range, const std::string& text, bool ask) {
    range = utf16ComposedRange(mText, range);
    if (ask && !shouldChangeText(range, text)) {
        return false;
    }
    replace(range, text);
    mMarked.reset();
    mSelected = {range.location + utf16Length(text), 0};
    didChangeSelection();
    didChangeText();
    return true;
}

void UITextInput::insertText(const std::string& text) {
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
        Range remove{marked.location + last.location, last.length};
        replace(remove, "");
        marked.length -= last.length;
        mSelected = {marked.end(), 0};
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
    if (range.length == 0) {
        return;
    }
    change(range, "");
}

std::string UITextInput::textInRange(Range range) const {
    std::size_t length = utf16Length(mText);
    std::size_t start = std::min<std::size_t>(range.location, length);
    std::size_t end = std::min<std::size_t>(start + std::min<std::size_t>(range.length, length - start), length);
    return utf16Substring(mText, Range{start, end - start});
}

void UITextInput::paste(const std::string& text) {
    if (text.empty()) {
        return;
    }
    change(mMarked ? *mMarked : mSelected, text);
}

void UITextInput::pressReturn() {
    if (!isReturnKeyEnabled()) {
        return;
    }
    if (mMarked) {
        mMarked.reset(); // return first ends a composition
    }
    returnKeyPressed();
}

void UITextInput::setMarkedText(const std::string& text, Range selectedRange) {
    Range range = utf16ComposedRange(mText, mMarked ? *mMarked : mSelected);
    replace(range, text);
    std::size_t length = utf16Length(text);
    if (length == 0) {
        mMarked.reset();
    } else {
        mMarked = Range{range.location, length};
    }
    std::size_t caret = std::min(selectedRange.location, length);
    std::size_t selected = std::min(selectedRange.length, length - caret);
    mSelected = {range.location + caret, selected};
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
    std::string text = textInRange(range);
    if (!change(range, "")) {
        return {};
    }
    return text;
}

void UITextInput::setSelectedRange(Range range) {
    Range clamped = utf16ComposedRange(mText, range);
    if (clamped == mSelected) {
        return;
    }
    mSelected = clamped;
    didChangeSelection();
}

} // namespace pf
