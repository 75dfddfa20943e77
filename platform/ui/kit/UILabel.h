#pragma once

#include <optional>
#include <string>

#include "platform/ui/base/UIFont.h"
#include "platform/ui/base/UIText.h"
#include "platform/ui/kit/UIView.h"

namespace pf {

// Text on one or more lines. More than one line wraps by words and applies the break mode to the last line; the text
// is centred vertically in the bounds. Labels take no touches by default. textRectForBounds and drawTextInRect are
// virtual, so a subclass can move or redraw the text.
class UILabel : public UIView {
public:
    bool initWithFrame(CGRect frame) override;

    const std::string& text() const { return mText; }
    void setText(const std::string& text);
    UIFont font() const { return mFont; }
    void setFont(const UIFont& font);
    UIColor textColor() const { return mTextColor; }
    void setTextColor(const UIColor& color);
    std::optional<UIColor> highlightedTextColor() const { return mHighlightedTextColor; }
    void setHighlightedTextColor(std::optional<UIColor> color);
    bool isHighlighted() const { return mHighlighted; }
    void setHighlighted(bool highlighted);
    std::optional<UIColor> shadowColor() const { return mShadowColor; }
    void setShadowColor(std::optional<UIColor> color);
    CGSize shadowOffset() const { return mShadowOffset; }
    void setShadowOffset(CGSize offset);
    UITextAlignment textAlignment() const { return mAlignment; }
    void setTextAlignment(UITextAlignment alignment);
    UILineBreakMode lineBreakMode() const { return mLineBreakMode; }
    void setLineBreakMode(UILineBreakMode mode);
    // 0: as many as fit.
    long numberOfLines() const { return mNumberOfLines; }
    void setNumberOfLines(long lines);

    // Where the text goes in the bounds, in whole points.
    virtual CGRect textRectForBounds(CGRect bounds, long numberOfLines) const;
    virtual void drawTextInRect(CGRect rect);
    void drawRect(CGRect rect) override;
    CGSize sizeThatFits(CGSize size) const override;
    const char* className() const override { return "UILabel"; }
    std::string description() const override;

private:
    CGSize textSize(CGSize room) const;
    std::string mText;
    UIFont mFont = UIFont::systemFontOfSize(17);
    UIColor mTextColor = UIColor::blackColor();
    std::optional<UIColor> mHighlightedTextColor;
    bool mHighlighted = false;
    std::optional<UIColor> mShadowColor;
    CGSize mShadowOffset{0, -1};
    UITextAlignment mAlignment = UITextAlignmentLeft;
    UILineBreakMode mLineBreakMode = UILineBreakModeTailTruncation;
    long mNumberOfLines = 1;
};

} // namespace pf
