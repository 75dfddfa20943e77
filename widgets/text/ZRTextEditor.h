#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/ui/kit/UITextView.h"
#include "platform/ui/kit/UIView.h"

namespace pf {
class UILabel;
}
class ZRInternalTextView;
class ZRTextEditor;

// Told of the editor's editing and asked for its height. Every call is optional; the questions answer yes unless the
// delegate says otherwise.
class ZRTextEditorDelegate {
public:
    virtual ~ZRTextEditorDelegate() = default;
    virtual bool textEditorShouldBeginEditing(ZRTextEditor&) { return true; }
    virtual bool textEditorShouldEndEditing(ZRTextEditor&) { return true; }
    virtual void textEditorDidBeginEditing(ZRTextEditor&) {}
    virtual void textEditorDidEndEditing(ZRTextEditor&) {}
    // The range is in UTF-16 units of the current text.
    virtual bool textEditorShouldChangeTextInRangeReplacementText(ZRTextEditor&, pf::Range, const std::string&) {
        return true;
    }
    virtual void textEditorDidChange(ZRTextEditor&) {}
    // The height the editor wants, whole points; the answer is not used.
    virtual bool textEditorShouldResizeByHeight(ZRTextEditor&, float height) {
        (void)height;
        return true;
    }
};

// The input bar's text field: a white rounded box around a scrolling text view, with a grey placeholder while it is
// empty. It grows by whole line steps (line height + 1) from one line to five as the text wraps, asking its
// delegate for each new height (line steps + 16); it never resizes itself. Beyond five lines the text scrolls.
class ZRTextEditor : public pf::UIView, public pf::UITextViewDelegate {
public:
    static std::shared_ptr<ZRTextEditor> create(pf::CGRect frame) { return pf::UIView::create<ZRTextEditor>(frame); }

    bool initWithFrame(pf::CGRect frame) override;
    void layoutSubviews() override;
    // In a window, the editor measures itself: the delegate hears its first height.
    void didMoveToWindow() override;
    // Any touch on the editor starts editing.
    void touchesBegan(pf::UITouch& touch, pf::UIEvent* event) override;

    // Null or empty removes the placeholder.
    void setPlaceHolder(const std::optional<std::string>& placeHolder);
    std::optional<std::string> placeHolder() const;
    // Sizes the placeholder to its text and places it 8 points in from the rectangle's left, centred vertically.
    void calculateLayoutForPlaceHolderWithBounds(pf::CGRect bounds);

    const std::string& text() const;
    void setText(const std::string& text);
    // Appends at the end of the text, wherever the caret stands.
    void insertText(const std::string& text);
    void deleteBackward();

    bool canBecomeFirstResponder() const override;
    bool becomeFirstResponder() override;
    bool canResignFirstResponder() const override;
    bool resignFirstResponder() override;
    bool isFirstResponder() const override;

    std::shared_ptr<ZRTextEditorDelegate> delegate() const { return mDelegate.lock(); }
    void setDelegate(const std::shared_ptr<ZRTextEditorDelegate>& delegate) { mDelegate = delegate; }

    // One line step of the text view's font: ascender - descender + 1.
    float unitHeight() const;
    // Measures the text, asks the delegate for a new height when it differs by half a point or more, and answers
    // whether the text height changed by a line or more.
    bool constrainsToText();
    // After a change made from code: the placeholder follows the text, and a text that grew by a line scrolls to
    // its end.
    void adjustSubviews();

    ZRInternalTextView* internalTextView() const { return mInternalTextView.get(); }
    pf::UILabel* placeHolderLabel() const { return mPlaceHolderLabel.get(); }
    float lineHeight() const { return mLineHeight; }
    float lastTextHeight() const { return mLastTextHeight; }

    // ---- as the text view's delegate
    bool textViewShouldBeginEditing(pf::UITextView& textView) override;
    bool textViewShouldEndEditing(pf::UITextView& textView) override;
    void textViewDidBeginEditing(pf::UITextView& textView) override;
    void textViewDidEndEditing(pf::UITextView& textView) override;
    bool textViewShouldChangeTextInRange(pf::UITextView& textView, pf::Range range, const std::string& text) override;
    void textViewDidChange(pf::UITextView& textView) override;

    const char* className() const override { return "ZRTextEditor"; }

private:
    std::shared_ptr<pf::UIView> mBackgroundView;
    std::shared_ptr<ZRInternalTextView> mInternalTextView;
    float mLineHeight = 0;
    std::shared_ptr<pf::UILabel> mPlaceHolderLabel;
    std::weak_ptr<ZRTextEditorDelegate> mDelegate;
    float mLastTextHeight = 0;
};
