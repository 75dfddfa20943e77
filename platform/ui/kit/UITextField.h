#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Range.h"
#include "platform/ui/base/UIColor.h"
#include "platform/ui/base/UIFont.h"
#include "platform/ui/base/UIText.h"
#include "platform/ui/kit/UIControl.h"
#include "platform/ui/kit/UITextInput.h"

namespace pf {

class UITextField;

enum UITextBorderStyle : int {
    UITextBorderStyleNone = 0,
    UITextBorderStyleLine,
    UITextBorderStyleBezel,
    UITextBorderStyleRoundedRect,
};

enum UITextFieldViewMode : int {
    UITextFieldViewModeNever = 0,
    UITextFieldViewModeWhileEditing,
    UITextFieldViewModeUnlessEditing,
    UITextFieldViewModeAlways,
};

// A text with attributes over its whole length: what a placeholder can be given. Unset attributes fall back to
// the field's own (font) or the placeholder grey (colour).
struct AttributedString {
    std::string string;
    std::optional<UIColor> foregroundColor;
    std::optional<UIFont> font;
    bool operator==(const AttributedString&) const = default;
};

// The field's delegate (not retained). Every call is optional; the answers default to yes.
class UITextFieldDelegate {
public:
    virtual ~UITextFieldDelegate() = default;
    virtual bool textFieldShouldBeginEditing(UITextField&) { return true; }
    virtual void textFieldDidBeginEditing(UITextField&) {}
    virtual bool textFieldShouldEndEditing(UITextField&) { return true; }
    virtual void textFieldDidEndEditing(UITextField&) {}
    // The range is in UTF-16 units of the current text.
    virtual bool textFieldShouldChangeCharactersInRange(UITextField&, Range, const std::string&) { return true; }
    virtual bool textFieldShouldClear(UITextField&) { return true; }
    virtual bool textFieldShouldReturn(UITextField&) { return true; }
};

// One line of editable text. A tap (or becomeFirstResponder) begins editing: the delegate's shouldBeginEditing,
// then the focus moves, then didBeginEditing, the EditingDidBegin actions and
// UITextFieldTextDidBeginEditingNotification, then the keyboard shows. Each key goes through
// textFieldShouldChangeCharactersInRange, then the text changes, the EditingChanged actions run and
// UITextFieldTextDidChangeNotification is posted (UITextInput). Return asks textFieldShouldReturn; a yes sends
// the EditingDidEndOnExit actions, and when there are any the field resigns. Ending asks shouldEndEditing (a no
// keeps the focus), then didEndEditing, EditingDidEnd and UITextFieldTextDidEndEditingNotification. Setting the
// text from code asks and reports nothing.
//
// Geometry (overridable; b = bounds):
// - borderRectForBounds: b.
// - textRectForBounds and editingRectForBounds: b inset horizontally by the border style (none 0, line and bezel
//   2, rounded rect 7), ending 24 points before the right edge while the clear button shows.
// - placeholderRectForBounds: the text rectangle.
// - clearButtonRectForBounds: 19 x 19, 5 points from the right edge, centred vertically, rounded down.
// The one line of text (or placeholder) lies in its rectangle by the vertical content alignment (centre by
// default), by the text alignment across. With adjustsFontSizeToFitWidth a text wider than its rectangle is drawn
// in a font shrunk point by point, no smaller than minimumFontSize (4 when that is 0). Secure entry draws a bullet
// per composed character. While editing, the selected range is drawn behind its glyphs in the selection's colour,
// or the caret where nothing is selected (drawSelectionInRect, in the editing rectangle); a left-aligned text too
// wide for its rectangle then moves left as far as the caret (the selection's moving end) needs to show.
class UITextField : public UIControl, public UITextInput {
public:
    bool initWithFrame(CGRect frame) override;

    const std::string& text() const { return storedText(); }
    virtual void setText(const std::string& text);
    const std::string& placeholder() const { return mPlaceholder.string; }
    virtual void setPlaceholder(const std::string& placeholder);
    std::optional<AttributedString> attributedPlaceholder() const;
    void setAttributedPlaceholder(std::optional<AttributedString> placeholder);
    UIFont font() const { return mFont; }
    virtual void setFont(const UIFont& font);
    UIColor textColor() const { return mTextColor; }
    void setTextColor(const UIColor& color);
    UITextAlignment textAlignment() const { return mAlignment; }
    void setTextAlignment(UITextAlignment alignment);
    UITextBorderStyle borderStyle() const { return mBorderStyle; }
    void setBorderStyle(UITextBorderStyle style);
    UITextFieldViewMode clearButtonMode() const { return mClearButtonMode; }
    void setClearButtonMode(UITextFieldViewMode mode);
    bool clearsOnBeginEditing() const { return mClearsOnBeginEditing; }
    void setClearsOnBeginEditing(bool on) { mClearsOnBeginEditing = on; }
    bool adjustsFontSizeToFitWidth() const { return mAdjustsFontSize; }
    void setAdjustsFontSizeToFitWidth(bool on);
    CGFloat minimumFontSize() const { return mMinimumFontSize; }
    void setMinimumFontSize(CGFloat size);
    void setSecureTextEntry(bool secure) override;

    std::shared_ptr<UITextFieldDelegate> delegate() const { return mDelegate.lock(); }
    void setDelegate(std::weak_ptr<UITextFieldDelegate> delegate) { mDelegate = std::move(delegate); }
    bool isEditing() const { return mEditing; }

    // ---- geometry
    virtual CGRect borderRectForBounds(CGRect bounds) const;
    virtual CGRect textRectForBounds(CGRect bounds) const;
    virtual CGRect editingRectForBounds(CGRect bounds) const;
    virtual CGRect placeholderRectForBounds(CGRect bounds) const;
    virtual CGRect clearButtonRectForBounds(CGRect bounds) const;
    // Whether the clear button shows now (its mode, the editing state and a text).
    bool isClearButtonVisible() const;
    // The font the text is drawn in (shrunk to fit when asked).
    UIFont fontForDrawing() const;
    // The text as drawn: bullets for secure entry.
    std::string displayedText() const;

    // ---- drawing
    virtual void drawTextInRect(CGRect rect);
    virtual void drawPlaceholderInRect(CGRect rect);
    // While editing, before the text: the selected range in the selection's colour, or the caret (UITextInput).
    virtual void drawSelectionInRect(CGRect rect);
    void drawRect(CGRect rect) override;

    // The clear button's action: asks textFieldShouldClear, then empties the text (EditingChanged and the change
    // notification) and begins editing when it had not.
    void clearButtonTapped();

    // ---- responder
    bool canBecomeFirstResponder() const override;
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    bool showsKeyboard() const override { return true; }
    void touchesEnded(UITouch& touch, UIEvent* event) override;

    const char* className() const override { return "UITextField"; }
    std::string description() const override;

protected:
    void didBecomeFirstResponder() override;
    void didResignFirstResponder() override;
    bool shouldChangeText(Range range, const std::string& text) override;
    void didChangeText() override;
    void didChangeSelection() override;
    void returnKeyPressed() override;

private:
    // The line the shown text lies in within the rectangle.
    CGRect textLineRect(CGRect rect, const std::string& shown, const UIFont& font) const;
    // A range of the text as a range of the shown text (bullets of a secure entry).
    Range displayedRange(Range range) const;
    // How far the line moves left so that the caret shows within the rectangle (a left-aligned text while editing).
    CGFloat caretScroll(CGRect rect) const;
    // Where one line of the given height lies in the rectangle by the vertical alignment.
    CGRect lineRect(CGRect rect, CGFloat height) const;
    CGFloat horizontalInset() const;

    AttributedString mPlaceholder;
    bool mPlaceholderAttributed = false;
    UIFont mFont = UIFont::systemFontOfSize(17);
    UIColor mTextColor = UIColor::blackColor();
    UITextAlignment mAlignment = UITextAlignmentLeft;
    UITextBorderStyle mBorderStyle = UITextBorderStyleNone;
    UITextFieldViewMode mClearButtonMode = UITextFieldViewModeNever;
    bool mClearsOnBeginEditing = false;
    bool mAdjustsFontSize = false;
    CGFloat mMinimumFontSize = 0;
    std::weak_ptr<UITextFieldDelegate> mDelegate;
    bool mEditing = false;
};

} // namespace pf
