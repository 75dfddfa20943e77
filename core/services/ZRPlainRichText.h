#pragma once

#include "core/services/ZRRichTextInterface.h"

#include <memory>
#include <string>

// The rich text without links or faces: the words wrapped at the width by the shared text measurer, sizes in whole
// points as string measuring gives them. Stands in until the widgets register the full layout.
class ZRPlainRichText : public ZRRichTextInterface {
public:
    static std::shared_ptr<ZRPlainRichText> initWithText(std::string text);
    explicit ZRPlainRichText(std::string text) : mText(std::move(text)) {}

    void setContrainedWidth(float width) override;
    void setFont(const pf::UIFont& font) override;
    void setLinkPrefix(bool linkPrefix) override { mLinkPrefix = linkPrefix; }
    // Kept; the stand-in measures the whole text.
    void setMaximumLines(int lines) override { mMaximumLines = lines; }
    void layoutIfNeeded() override;
    pf::CGSize size() const override { return mSize; }
    pf::CGSize minCharSize() const override { return mMinCharSize; }

    const std::string& text() const { return mText; }
    bool linkPrefix() const { return mLinkPrefix; }
    int maximumLines() const { return mMaximumLines; }

private:
    std::string mText;
    pf::UIFont mFont = pf::UIFont::systemFontOfSize(14);
    int mWidth = 0;
    bool mLinkPrefix = false;
    int mMaximumLines = 0;
    bool mNeedsLayout = true;
    pf::CGSize mSize;
    pf::CGSize mMinCharSize;
};
