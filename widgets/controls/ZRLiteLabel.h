#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/ui/base/UIColor.h"
#include "platform/ui/base/UIFont.h"
#include "platform/ui/base/UIText.h"
#include "platform/ui/kit/UIView.h"

// A one-line label that draws its text itself, vertically centred on whole points and cut at the tail, for cells
// that show many of them. The text is kept as the object given: setting the same object again changes nothing, an
// equal text in another object is taken anew. A new font does not measure the text again. Main thread only.
class ZRLiteLabel : public pf::UIView {
public:
    using Text = std::shared_ptr<const std::string>;

    static std::shared_ptr<ZRLiteLabel> create(pf::CGRect frame) { return pf::UIView::create<ZRLiteLabel>(frame); }
    bool initWithFrame(pf::CGRect frame) override;

    const Text& text() const { return mText; }
    // Null clears the text.
    void setText(const Text& text);
    const pf::UIFont& font() const { return mFont; }
    void setFont(const pf::UIFont& font) { mFont = font; }
    const std::optional<pf::UIColor>& textColor() const { return mTextColor; }
    void setTextColor(std::optional<pf::UIColor> color) { mTextColor = std::move(color); }
    int32_t textAlignment() const { return mTextAlignment; }
    void setTextAlignment(int32_t alignment) { mTextAlignment = alignment; }
    // The text measured on one line when it was set.
    pf::CGSize textSize() const { return mTextSize; }
    // Where the text is drawn: the full width, the text's height, its top at half the whole points left over.
    pf::CGRect textRect() const;

    void drawRect(pf::CGRect rect) override;
    void sizeToFit() override;
    void layoutSubviews() override;
    std::string drawnText() const override { return mText ? *mText : std::string(); }

    const char* className() const override { return "ZRLiteLabel"; }

private:
    pf::UIFont mFont = pf::UIFont::systemFontOfSize(10);
    int32_t mTextAlignment = pf::UITextAlignmentLeft;
    Text mText;
    std::optional<pf::UIColor> mTextColor;
    pf::CGSize mTextSize;
};
