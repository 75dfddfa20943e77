#pragma once

#include <memory>
#include <string>

#include "platform/foundation/Range.h"
#include "platform/ui/base/UIColor.h"
#include "platform/ui/base/UIFont.h"
#include "platform/ui/base/UIText.h"
#include "platform/ui/kit/UIScrollView.h"
#include "platform/ui/kit/UITextInput.h"

namespace pf {

class UITextView;

// The text view's delegate (not retained); it is also the scroll view's delegate. Every call is optional; the
// answers default to yes.
class UITextViewDelegate : public UIScrollViewDelegate {
public:
    virtual bool textViewShouldBeginEditing(UITextView&) { return true; }
    virtual bool textViewShouldEndEditing(UITextView&) { return true; }
    virtual void textViewDidBeginEditing(UITextView&) {}
    virtual void textViewDidEndEditing(UITextView&) {}
    // The range is in UTF-16 units of the current text; the return key arrives as "\n".
    virtual bool textViewShouldChangeTextInRange(UITextView&, Range, const std::string&) { return true; }
    virtual void textViewDidChange(UITextView&) {}
    virtual void textViewDidChangeSelection(UITextView&) {}
};

// Scrollable, editable text on many lines. Editing begins as a text field's does (textViewShouldBeginEditing, the
// focus moves, textViewDidBeginEditing, UITextViewTextDidBeginEditingNotification, the keyboard) and ends the same
// way (textViewShouldEndEditing may refuse). Each key: textViewShouldChangeTextInRange, the edit,
// textViewDidChangeSelection, textViewDidChange, then UITextViewTextDidChangeNotification; the return key is the
// text "\n" (dead on an empty text when the return key is enabled automatically). Setting the text from code asks
// and reports nothing.
//
// Layout: the text wraps by words in the width − 10 (5 points each side), 8 points below the top; the content size
// is (width, text height + 16), the text height being one line of the font for an empty text. It is set through
// the virtual setContentSize after every change of the text, the font or the width. A change that leaves the
// caret at the end of a text taller than the view scrolls to the bottom. While editing, the selected range is drawn
// behind its glyphs in the selection's colour, line by line, or the caret where nothing is selected.
class UITextView : public UIScrollView, public UITextInput {
public:
    bool initWithFrame(CGRect frame) override;

    const std::string& text() const { return storedText(); }
    virtual void setText(const std::string& text);
    UIFont font() const { return mFont; }
    virtual void setFont(const UIFont& font);
    UIColor textColor() const { return mTextColor; }
    void setTextColor(const UIColor& color);
    UITextAlignment textAlignment() const { return mAlignment; }
    void setTextAlignment(UITextAlignment alignment);
    bool isEditable() const { return mEditable; }
    void setEditable(bool editable);

    std::shared_ptr<UITextViewDelegate> delegate() const { return mTextDelegate.lock(); }
    void setDelegate(const std::shared_ptr<UITextViewDelegate>& delegate);
    bool isEditing() const { return mEditing; }

    // The text's height in the current width (whole points).
    CGFloat textHeight() const;

    bool canBecomeFirstResponder() const override { return mEditable; }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    bool showsKeyboard() const override { return true; }
    void touchesEnded(UITouch& touch, UIEvent* event) override;

    void setFrame(CGRect frame) override;
    void layoutSubviews() override;
    void drawRect(CGRect rect) override;
    const char* className() const override { return "UITextView"; }
    std::string description() const override;

protected:
    void didBecomeFirstResponder() override;
    void didResignFirstResponder() override;
    bool shouldChangeText(Range range, const std::string& text) override;
    void didChangeText() override;
    void didChangeSelection() override;
    void returnKeyPressed() override;

private:
    void updateContentSize();

    UIFont mFont = UIFont::systemFontOfSize(12);
    UIColor mTextColor = UIColor::blackColor();
    UITextAlignment mAlignment = UITextAlignmentLeft;
    bool mEditable = true;
    bool mEditing = false;
    std::weak_ptr<UITextViewDelegate> mTextDelegate;
};

} // namespace pf
