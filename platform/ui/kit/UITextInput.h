#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Range.h"
#include "platform/ui/base/CGGeometry.h"
#include "platform/ui/base/UIColor.h"
#include "platform/ui/base/UIFont.h"
#include "platform/ui/base/UIText.h"

namespace pf {

// ---- composed characters (user-perceived characters: grapheme clusters), in UTF-16 units

// The text cut into composed characters, as UTF-16 ranges in order.
std::vector<Range> composedCharacterRanges(std::string_view utf8);
// The texts of those characters.
std::vector<std::string> composedCharacters(std::string_view utf8);
// The text's whole composed characters that fit in `maxUnits` UTF-16 units, from the start (all of it when it fits).
std::string composedPrefix(std::string_view utf8, std::size_t maxUnits);
// The composed character that ends at or spans the UTF-16 index from the left (empty at 0).
Range composedCharacterRangeBefore(std::string_view utf8, std::size_t index16);

// ---- what a text input being edited draws under its text

// The selection's colour: one opaque light blue behind the glyphs of every field and text view, whatever lies behind
// them (a translucent one took the colour of a dark field and showed dark navy there). The selected glyphs are
// drawn over it in the selected text's colour (near black), so they read on it whatever the text's own colour. The
// caret's colour is a deeper blue, opaque.
UIColor textSelectionColor();
UIColor selectedTextColor();
UIColor textCaretColor();
inline constexpr CGFloat kTextCaretWidth = 2;
// Draws the selected range of the text as drawInContext lays it out in the rectangle with the same arguments: the
// selection's colour behind each run of the range, or, when the range is empty, the caret (kTextCaretWidth wide,
// its line's height, from the caret's place on, kept inside the rectangle). Called before the text is drawn.
void drawTextSelection(std::string_view text, CGRect rect, const UIFont& font, UILineBreakMode mode,
                       UITextAlignment alignment, int maxLines, Range selected);
// Draws the text again, with the same arguments, inside the selected range's runs only, in the selected text's
// colour. Called after the text is drawn; nothing for an empty range.
void drawSelectedText(std::string_view text, CGRect rect, const UIFont& font, UILineBreakMode mode,
                      UITextAlignment alignment, int maxLines, Range selected);

// ---- text input traits (kept; the keyboard is simulated)

enum UIKeyboardType : int {
    UIKeyboardTypeDefault = 0,
    UIKeyboardTypeASCIICapable,
    UIKeyboardTypeNumbersAndPunctuation,
    UIKeyboardTypeURL,
    UIKeyboardTypeNumberPad,
    UIKeyboardTypePhonePad,
    UIKeyboardTypeNamePhonePad,
    UIKeyboardTypeEmailAddress,
    UIKeyboardTypeDecimalPad,
    UIKeyboardTypeTwitter,
    UIKeyboardTypeWebSearch,
};

enum UIReturnKeyType : int {
    UIReturnKeyDefault = 0,
    UIReturnKeyGo,
    UIReturnKeyGoogle,
    UIReturnKeyJoin,
    UIReturnKeyNext,
    UIReturnKeyRoute,
    UIReturnKeySearch,
    UIReturnKeySend,
    UIReturnKeyYahoo,
    UIReturnKeyDone,
    UIReturnKeyEmergencyCall,
};

enum UITextAutocapitalizationType : int {
    UITextAutocapitalizationTypeNone = 0,
    UITextAutocapitalizationTypeWords,
    UITextAutocapitalizationTypeSentences,
    UITextAutocapitalizationTypeAllCharacters,
};

enum UITextAutocorrectionType : int {
    UITextAutocorrectionTypeDefault = 0,
    UITextAutocorrectionTypeNo,
    UITextAutocorrectionTypeYes,
};

enum UIKeyboardAppearance : int {
    UIKeyboardAppearanceDefault = 0,
    UIKeyboardAppearanceDark,
    UIKeyboardAppearanceLight,
};

// The editable text of a text field or text view, and what the keyboard does to it. Text is UTF-8; every range and
// index is in UTF-16 units and never cuts a surrogate pair.
//
// Each key is one change: the responder is asked (shouldChangeText, with the range replaced and the new text), the
// text is edited, then the selection and text changes are reported (didChangeSelection, didChangeText: delegate
// and control event, then the notification). Backspace removes the composed character before the caret (or the
// selection); paste is one change however long. Return: dead while the text is empty and the return key is enabled
// automatically; otherwise the responder handles it (returnKeyPressed). Marked text (an input method's
// composition) replaces the marked range without asking shouldChangeText and still reports the change; typing
// commits it, asking for the marked range. The keyboard sends keys to the first responder; code may send them to
// any text input (a custom keyboard deleting backward in a text view that is not editing).
class UITextInput {
public:
    virtual ~UITextInput();

    // ---- the keyboard's side
    // One key, or a return when the text is a line break.
    void insertText(const std::string& text);
    void deleteBackward();
    bool hasText() const { return !mText.empty(); }
    void paste(const std::string& text);
    void pressReturn();
    void setMarkedText(const std::string& text, Range selectedRange);
    void unmarkText();
    std::optional<Range> markedTextRange() const { return mMarked; }

    // ---- state
    Range selectedRange() const { return mSelected; }
    // The selection's moving end: the caret when nothing is selected.
    std::size_t caretIndex() const { return mMovingAtStart ? mSelected.location : mSelected.end(); }
    // The text of a range (UTF-16 units, clamped to the text), as a copy command takes it.
    std::string textInRange(Range range) const;
    // Clamped to the text and widened to whole surrogate pairs; reports the selection change.
    void setSelectedRange(Range range);
    // The desktop's edit keys. Select all: the whole text (an input method's composition is left alone). Cut: the
    // selected text is removed as one change and answered, to be put on the pasteboard; nothing is cut from a
    // secure entry, from an empty selection, or when the change is refused (answers empty then).
    void selectAll();
    std::string cut();
    // The desktop's arrow keys, Home and End. Without `extend` the caret moves and the selection collapses: Left and
    // Right to the selection's start and end (or one composed character back and on when nothing is selected), Home
    // and End to the start and end of the line (the paragraph, between hard line breaks). With `extend` (Shift) the
    // selection's moving end goes there and the other end stays: the caret's side of a collapsed selection moves,
    // and after select all, the end. An input method's composition keeps these keys (nothing moves).
    enum class CaretMove { Left, Right, Home, End };
    void moveCaret(CaretMove move, bool extend);

    // ---- traits
    UIKeyboardType keyboardType() const { return mKeyboardType; }
    void setKeyboardType(UIKeyboardType type) { mKeyboardType = type; }
    UIReturnKeyType returnKeyType() const { return mReturnKeyType; }
    void setReturnKeyType(UIReturnKeyType type) { mReturnKeyType = type; }
    bool enablesReturnKeyAutomatically() const { return mEnablesReturnKeyAutomatically; }
    void setEnablesReturnKeyAutomatically(bool on) { mEnablesReturnKeyAutomatically = on; }
    bool isSecureTextEntry() const { return mSecure; }
    virtual void setSecureTextEntry(bool secure) { mSecure = secure; }
    UITextAutocapitalizationType autocapitalizationType() const { return mCapitalization; }
    void setAutocapitalizationType(UITextAutocapitalizationType type) { mCapitalization = type; }
    UITextAutocorrectionType autocorrectionType() const { return mCorrection; }
    void setAutocorrectionType(UITextAutocorrectionType type) { mCorrection = type; }
    UIKeyboardAppearance keyboardAppearance() const { return mAppearance; }
    void setKeyboardAppearance(UIKeyboardAppearance appearance) { mAppearance = appearance; }
    // Whether the return key works now.
    bool isReturnKeyEnabled() const { return !mEnablesReturnKeyAutomatically || !mText.empty(); }

protected:
    // The text as stored; subclasses expose it as their text property.
    const std::string& storedText() const { return mText; }
    // Replaces the whole text without asking or reporting (a programmatic set); the caret goes to the end.
    void storeText(std::string text);

    // Hooks of the owner.
    virtual bool shouldChangeText(Range range, const std::string& text) = 0;
    virtual void didChangeText() = 0;
    virtual void didChangeSelection() {}
    // The return key, when it is enabled.
    virtual void returnKeyPressed() = 0;
    // Replaces the range and moves the caret behind the new text, asking first when `ask`; answers whether it did.
    bool change(Range range, const std::string& text, bool ask = true);

private:
    void replace(Range range, const std::string& text);

    // Where a selection starts and moves (in UTF-16 units): the moving end is the one a Shift key moves.
    void select(std::size_t anchor, std::size_t moving);

    std::string mText;
    Range mSelected;
    // The selection's moving end is its start (a selection extended backwards); otherwise it is its end.
    bool mMovingAtStart = false;
    std::optional<Range> mMarked;
    UIKeyboardType mKeyboardType = UIKeyboardTypeDefault;
    UIReturnKeyType mReturnKeyType = UIReturnKeyDefault;
    bool mEnablesReturnKeyAutomatically = false;
    bool mSecure = false;
    UITextAutocapitalizationType mCapitalization = UITextAutocapitalizationTypeSentences;
    UITextAutocorrectionType mCorrection = UITextAutocorrectionTypeDefault;
    UIKeyboardAppearance mAppearance = UIKeyboardAppearanceDefault;
};

} // namespace pf
