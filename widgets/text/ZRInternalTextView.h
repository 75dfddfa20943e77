#pragma once

#include "platform/ui/kit/UITextView.h"

// The growing editor's text view: its content height is always a whole number of line steps (line height + 1,
// rounded down), and it keeps zero content insets whoever asks for others.
class ZRInternalTextView : public pf::UITextView {
public:
    bool initWithFrame(pf::CGRect frame) override;
    // Takes the font's line height (ascender - descender), then passes the font on.
    void setFont(const pf::UIFont& font) override;
    // Ignores the insets asked for: the insets stay zero.
    void setContentInset(pf::UIEdgeInsets inset) override;
    // Keeps the width; the height h becomes the integer part of (L' x n + 0.5), L' = line height + 1 and n the whole
    // number of line steps in h (never below 0).
    void setContentSize(pf::CGSize size) override;

    float lineHeight() const { return mLineHeight; }
    void setLineHeight(float lineHeight) { mLineHeight = lineHeight; }

    const char* className() const override { return "ZRInternalTextView"; }

private:
    float mLineHeight = 0;
};
